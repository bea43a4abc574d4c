// The release keys a desktop or the publisher trusts: a key file of one or
// more PEM "PUBLIC KEY" blocks (RSA of kMinimumKeyBits or more), so that IT
// can deploy a new key before it signs with it. Signatures are RSA with
// SHA-256 and PKCS #1 v1.5 padding, big-endian as OpenSSL writes them.
#pragma once
#include <memory>
#include <string>

namespace crypto {

constexpr unsigned kMinimumKeyBits = 3072;

class CReleaseKeys {
public:
    CReleaseKeys();
    ~CReleaseKeys();
    CReleaseKeys(const CReleaseKeys&) = delete;
    CReleaseKeys& operator=(const CReleaseKeys&) = delete;

    // Takes every key of a key file's text. False, with why, when a block is
    // not an RSA public key, a key is shorter than kMinimumKeyBits, or the
    // text holds no key at all: a damaged key file must never mean "no key".
    bool Load(const std::string& pem_text, std::string& why);
    size_t Count() const;
    // The index (0-based, in file order) of the key that made signature over
    // data, or -1 when none did.
    int Verify(const std::string& data, const std::string& signature) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace crypto
