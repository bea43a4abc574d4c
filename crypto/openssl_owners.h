// Owners of OpenSSL objects, so that every path out of a function frees them.
#pragma once
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <memory>

namespace crypto {

struct CFreeBio {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct CFreeKey {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CFreeKeyContext {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct CFreeDigestContext {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

using CBio = std::unique_ptr<BIO, CFreeBio>;
using CKey = std::unique_ptr<EVP_PKEY, CFreeKey>;
using CKeyContext = std::unique_ptr<EVP_PKEY_CTX, CFreeKeyContext>;
using CDigestContext = std::unique_ptr<EVP_MD_CTX, CFreeDigestContext>;

}  // namespace crypto
