#include <openssl/evp.h>
#include <stdexcept>
#include "crypto/openssl_owners.h"
#include "crypto/sha256.h"

namespace crypto {

// Failures of libcrypto here are out-of-memory failures, thrown as such.
struct CSha256::Impl {
    CDigestContext context{EVP_MD_CTX_new()};
};

CSha256::CSha256() : impl_(new Impl) {
    if (!impl_->context || EVP_DigestInit_ex(impl_->context.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

CSha256::~CSha256() = default;

void CSha256::Add(const void* bytes, size_t count) {
    if (EVP_DigestUpdate(impl_->context.get(), bytes, count) != 1) throw std::runtime_error("SHA-256 failed");
}

core::Sha256 CSha256::Finish() {
    core::Sha256 digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(impl_->context.get(), digest.data(), &size) != 1 || size != digest.size())
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

core::Sha256 Sha256Of(const void* bytes, size_t count) {
    CSha256 sha;
    sha.Add(bytes, count);
    return sha.Finish();
}

}  // namespace crypto
