#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <stdexcept>
#include <vector>
#include "core/pem_blocks.h"
#include "crypto/openssl_owners.h"
#include "crypto/release_keys.h"
#include "crypto/release_signer.h"

namespace crypto {

namespace {

// Refuses to ask for a passphrase: an encrypted key is refused by its label
// before this could be reached.
int NoPassphrase(char*, int, int, void*) { return -1; }

bool PemOf(EVP_PKEY* key, bool private_part, std::string& pem) {
    CBio bio(BIO_new(BIO_s_mem()));
    if (!bio) return false;
    const int written = private_part
                            ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                            : PEM_write_bio_PUBKEY(bio.get(), key);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    if (written != 1 || size <= 0) return false;
    pem.assign(data, static_cast<size_t>(size));
    return true;
}

}  // namespace

bool GenerateKeyPair(KeyPairPem& pair, std::string& why) {
    CKeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* made = nullptr;
    const bool generated = context && EVP_PKEY_keygen_init(context.get()) == 1 &&
                           EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), kSigningKeyBits) == 1 &&
                           EVP_PKEY_generate(context.get(), &made) == 1;
    CKey key(made);
    if (!generated || !PemOf(key.get(), true, pair.private_pem) || !PemOf(key.get(), false, pair.public_pem)) {
        ERR_clear_error();
        why = "OpenSSL could not make an RSA key";
        return false;
    }
    return true;
}

struct CReleaseSigner::Impl {
    CKey key;
};

CReleaseSigner::CReleaseSigner() : impl_(new Impl) {}
CReleaseSigner::~CReleaseSigner() = default;

bool CReleaseSigner::Load(const std::string& pem_text, std::string& why) {
    impl_->key.reset();
    std::vector<core::PemBlock> blocks;
    if (!core::ReadPemBlocks(pem_text, blocks, why)) return false;
    if (blocks.size() != 1) {
        why = blocks.empty() ? "no key in it" : "more than one block; a signing key file holds one private key";
        return false;
    }
    const std::string& label = blocks[0].label;
    if (label == "PUBLIC KEY") {
        why = "a public key; signing needs the private key";
        return false;
    }
    if (label == "ENCRYPTED PRIVATE KEY") {
        why = "an encrypted private key; the key file is protected by its permissions, not by a passphrase";
        return false;
    }
    if (label != "PRIVATE KEY" && label != "RSA PRIVATE KEY") {
        why = "a " + label + " block, not a private key";
        return false;
    }
    CBio bio(BIO_new_mem_buf(blocks[0].text.data(), static_cast<int>(blocks[0].text.size())));
    CKey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassphrase, nullptr) : nullptr);
    ERR_clear_error();
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
        why = "not an RSA private key";
        return false;
    }
    const int bits = EVP_PKEY_get_bits(key.get());
    if (bits < static_cast<int>(kMinimumKeyBits)) {
        why = "RSA of " + std::to_string(bits) + " bits; " + std::to_string(kMinimumKeyBits) + " or more are needed";
        return false;
    }
    impl_->key = std::move(key);
    return true;
}

std::string CReleaseSigner::Sign(const std::string& data) const {
    CDigestContext context(EVP_MD_CTX_new());
    EVP_PKEY_CTX* key_context = nullptr;  // owned by context
    size_t size = 0;
    if (!impl_->key || !context ||
        EVP_DigestSignInit(context.get(), &key_context, EVP_sha256(), nullptr, impl_->key.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(key_context, RSA_PKCS1_PADDING) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size()) != 1) {
        ERR_clear_error();
        throw std::runtime_error("the release could not be signed");
    }
    std::string signature(size, '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(&signature[0]), &size,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
        ERR_clear_error();
        throw std::runtime_error("the release could not be signed");
    }
    signature.resize(size);
    return signature;
}

}  // namespace crypto
