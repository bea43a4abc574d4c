#include <windows.h>
#include <wincrypt.h>
#include <stdexcept>
#include "crypto/sha256.h"

namespace crypto {

// A context of the AES provider (the one type that hashes SHA-256 from XP
// SP3 on) and one hash object; CryptoAPI failures are out-of-resource
// failures here, thrown as such.
struct CSha256::Impl {
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    ~Impl() {
        if (hash) ::CryptDestroyHash(hash);
        if (provider) ::CryptReleaseContext(provider, 0);
    }
};

CSha256::CSha256() : impl_(new Impl) {
    if (!::CryptAcquireContextW(&impl_->provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) ||
        !::CryptCreateHash(impl_->provider, CALG_SHA_256, 0, 0, &impl_->hash))
        throw std::runtime_error("SHA-256 is not available");
}

CSha256::~CSha256() = default;

void CSha256::Add(const void* bytes, size_t count) {
    const BYTE* at = static_cast<const BYTE*>(bytes);
    while (count > 0) {
        const DWORD part = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
        if (!::CryptHashData(impl_->hash, at, part, 0)) throw std::runtime_error("SHA-256 failed");
        at += part;
        count -= part;
    }
}

core::Sha256 CSha256::Finish() {
    core::Sha256 digest{};
    DWORD size = static_cast<DWORD>(digest.size());
    if (!::CryptGetHashParam(impl_->hash, HP_HASHVAL, digest.data(), &size, 0) || size != digest.size())
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

core::Sha256 Sha256Of(const void* bytes, size_t count) {
    CSha256 sha;
    sha.Add(bytes, count);
    return sha.Finish();
}

}  // namespace crypto
