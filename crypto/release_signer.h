// The publisher's side of release signatures: a new key pair and signatures
// by its private key, RSA with SHA-256 and PKCS #1 v1.5 padding as
// CReleaseKeys checks them. Native builds only (OpenSSL's libcrypto): the
// Windows builds verify releases but never sign them.
#pragma once
#include <memory>
#include <string>

namespace crypto {

constexpr unsigned kSigningKeyBits = 3072;

struct KeyPairPem {
    std::string private_pem;  // PKCS #8, "PRIVATE KEY", unencrypted
    std::string public_pem;   // SubjectPublicKeyInfo, "PUBLIC KEY"
};

// False, with why, when the system cannot make a key.
bool GenerateKeyPair(KeyPairPem& pair, std::string& why);

class CReleaseSigner {
public:
    CReleaseSigner();
    ~CReleaseSigner();
    CReleaseSigner(const CReleaseSigner&) = delete;
    CReleaseSigner& operator=(const CReleaseSigner&) = delete;

    // Takes the one unencrypted RSA private key of a key file's text (of
    // kMinimumKeyBits or more). False, with why, for anything else.
    bool Load(const std::string& pem_text, std::string& why);
    // The signature's bytes, big-endian; raises std::runtime_error.
    std::string Sign(const std::string& data) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace crypto
