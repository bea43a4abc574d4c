#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <vector>
#include "core/pem_blocks.h"
#include "crypto/openssl_owners.h"
#include "crypto/release_keys.h"

namespace crypto {

struct CReleaseKeys::Impl {
    std::vector<CKey> keys;
};

CReleaseKeys::CReleaseKeys() : impl_(new Impl) {}
CReleaseKeys::~CReleaseKeys() = default;

bool CReleaseKeys::Load(const std::string& pem_text, std::string& why) {
    impl_->keys.clear();
    std::vector<core::PemBlock> blocks;
    if (!core::ReadPemBlocks(pem_text, blocks, why)) return false;
    std::vector<CKey> keys;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const std::string which = "key " + std::to_string(i + 1) + ": ";
        if (blocks[i].label != "PUBLIC KEY") {
            why = which + "a " + blocks[i].label + " block, not a public key" +
                  (blocks[i].label.find("PRIVATE") != std::string::npos ? " (a private key is never deployed)" : "");
            return false;
        }
        CBio bio(BIO_new_mem_buf(blocks[i].text.data(), static_cast<int>(blocks[i].text.size())));
        CKey key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
        ERR_clear_error();
        // RSA-PSS keys have an id of their own: only plain RSA keys sign releases.
        if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
            why = which + "not an RSA public key";
            return false;
        }
        const int bits = EVP_PKEY_get_bits(key.get());
        if (bits < static_cast<int>(kMinimumKeyBits)) {
            why = which + "RSA of " + std::to_string(bits) + " bits; " + std::to_string(kMinimumKeyBits) +
                  " or more are needed";
            return false;
        }
        keys.push_back(std::move(key));
    }
    if (keys.empty()) {
        why = "no public key in it";
        return false;
    }
    impl_->keys = std::move(keys);
    return true;
}

size_t CReleaseKeys::Count() const { return impl_->keys.size(); }

int CReleaseKeys::Verify(const std::string& data, const std::string& signature) const {
    const auto* signature_bytes = reinterpret_cast<const unsigned char*>(signature.data());
    const auto* data_bytes = reinterpret_cast<const unsigned char*>(data.data());
    for (size_t i = 0; i < impl_->keys.size(); ++i) {
        CDigestContext context(EVP_MD_CTX_new());
        EVP_PKEY_CTX* key_context = nullptr;  // owned by context
        const bool verified =
            context && !signature.empty() &&
            EVP_DigestVerifyInit(context.get(), &key_context, EVP_sha256(), nullptr, impl_->keys[i].get()) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(key_context, RSA_PKCS1_PADDING) == 1 &&
            EVP_DigestVerify(context.get(), signature_bytes, signature.size(), data_bytes, data.size()) == 1;
        ERR_clear_error();
        if (verified) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace crypto
