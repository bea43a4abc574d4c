#include "tools/publish/publish_keygen.h"

#include "tools/publish/exit_codes.h"
#include "tools/publish/file_paths.h"
#include "tools/publish/messages.h"
#include "tools/publish/signing_key.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "crypto/release_signer.h"
#include "tools/publish/file_descriptor.h"
#include "tools/publish/io_error.h"
#endif

namespace publish {

#ifdef _WIN32
int RunKeygen(const CCommandLine&) {
    PrintError(kSigningIsNativeOnly);
    return kExitUsage;
}
#else
namespace {

// Creates the file, which must not exist yet (a link in its place counts),
// and writes it through to the disk; raises CIoError.
void WriteNewFile(const fs::path& path, const std::string& bytes, mode_t mode) {
    CFileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!file.IsOpen()) throw CIoError(path, std::string("cannot create: ") + std::strerror(errno));
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(file.Get(), bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) throw CIoError(path, std::string("write failed: ") + std::strerror(errno));
        written += static_cast<size_t>(count);
    }
    if (::fsync(file.Get()) != 0 || !file.Close())
        throw CIoError(path, std::string("write failed: ") + std::strerror(errno));
}

}  // namespace

int RunKeygen(const CCommandLine& line) {
    const fs::path& folder = line.operands[0];
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw CIoError(folder, "cannot create folder: " + error.message());
    const fs::path private_key = folder / FsPath(kPrivateKeyFile);
    const fs::path public_key = folder / FsPath(kPublicKeyFile);
    for (const fs::path& file : {private_key, public_key}) {
        if (fs::exists(fs::symlink_status(file, error))) {
            PrintError(DisplayPath(file) + L": exists; keygen never replaces a key (nothing was written)");
            return kExitUsage;
        }
    }
    crypto::KeyPairPem pair;
    std::string why;
    if (!crypto::GenerateKeyPair(pair, why)) throw std::runtime_error(why);
    WriteNewFile(private_key, pair.private_pem, 0600);
    try {
        WriteNewFile(public_key, pair.public_pem, 0644);
    } catch (const CIoError&) {
        // Half a pair is no key: the private half goes too.
        fs::remove(private_key, error);
        throw;
    }
    PrintOut(L"private key: " + DisplayPath(private_key) + L" (mode 0600, its owner's alone; build --sign takes it)");
    PrintOut(L"public key:  " + DisplayPath(public_key) + L" (for the desktops and verify --key)");
    return kExitOk;
}
#endif

}  // namespace publish
