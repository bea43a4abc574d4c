// The signing key of the native build.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "crypto/release_signer.h"
#include "tools/publish/file_descriptor.h"
#include "tools/publish/signing_key.h"
#include "tools/publish/utf8_text.h"

namespace publish {

namespace {

// Far more than a PEM key of any size takes.
constexpr size_t kKeyFileLimit = 64 * 1024;

}  // namespace

struct CSigningKey::Impl {
    crypto::CReleaseSigner signer;
};

CSigningKey::CSigningKey() : impl_(new Impl) {}
CSigningKey::~CSigningKey() = default;

bool CSigningKey::Load(const std::filesystem::path& file, std::wstring& why) {
    // The checks are made on the file opened, not on its name; a FIFO in
    // its place must not hang the build.
    CFileDescriptor key(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status {};
    if (!key.IsOpen() || ::fstat(key.Get(), &status) != 0) {
        why = L"cannot be read: " + WideFromUtf8(std::strerror(errno));
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        why = L"not a file";
        return false;
    }
    if (status.st_mode & (S_IRWXG | S_IRWXO)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        why = L"group or others may read or change it (mode " + WideFromUtf8(mode) +
              L"); a signing key must be its owner's alone: chmod 600 it";
        return false;
    }
    std::string text;
    char block[4096];
    ssize_t count;
    while ((count = ::read(key.Get(), block, sizeof block)) > 0) {
        text.append(block, static_cast<size_t>(count));
        if (text.size() > kKeyFileLimit) {
            why = L"far larger than a key file";
            return false;
        }
    }
    if (count < 0) {
        why = L"cannot be read: " + WideFromUtf8(std::strerror(errno));
        return false;
    }
    std::string reason;
    if (!impl_->signer.Load(text, reason)) {
        why = WideFromUtf8(reason);
        return false;
    }
    return true;
}

std::string CSigningKey::Sign(const std::string& data) const { return impl_->signer.Sign(data); }

}  // namespace publish
#endif
