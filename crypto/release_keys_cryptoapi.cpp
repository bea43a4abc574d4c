#include <windows.h>
#include <wincrypt.h>
#include <algorithm>
#include <vector>
#include "core/pem_blocks.h"
#include "crypto/release_keys.h"

namespace crypto {

namespace {

// Owned CryptoAPI handles: a key must go before its provider.
struct CKeyHandle {
    HCRYPTKEY key = 0;
    explicit CKeyHandle(HCRYPTKEY k) : key(k) {}
    ~CKeyHandle() {
        if (key) ::CryptDestroyKey(key);
    }
    CKeyHandle(const CKeyHandle&) = delete;
    CKeyHandle& operator=(const CKeyHandle&) = delete;
};

struct CHashHandle {
    HCRYPTHASH hash = 0;
    ~CHashHandle() {
        if (hash) ::CryptDestroyHash(hash);
    }
};

struct CLocalMemory {
    void* memory = nullptr;
    ~CLocalMemory() {
        if (memory) ::LocalFree(memory);
    }
};

}  // namespace

struct CReleaseKeys::Impl {
    HCRYPTPROV provider = 0;
    std::vector<std::unique_ptr<CKeyHandle>> keys;
    ~Impl() {
        keys.clear();
        if (provider) ::CryptReleaseContext(provider, 0);
    }
};

CReleaseKeys::CReleaseKeys() : impl_(new Impl) {}
CReleaseKeys::~CReleaseKeys() = default;

bool CReleaseKeys::Load(const std::string& pem_text, std::string& why) {
    impl_->keys.clear();
    std::vector<core::PemBlock> blocks;
    if (!core::ReadPemBlocks(pem_text, blocks, why)) return false;
    if (!impl_->provider &&
        !::CryptAcquireContextW(&impl_->provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
        why = "the system's cryptography offers no RSA with SHA-256";
        return false;
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        const std::string which = "key " + std::to_string(i + 1) + ": ";
        if (blocks[i].label != "PUBLIC KEY") {
            why = which + "a " + blocks[i].label + " block, not a public key" +
                  (blocks[i].label.find("PRIVATE") != std::string::npos ? " (a private key is never deployed)" : "");
            impl_->keys.clear();
            return false;
        }
        DWORD der_size = 0;
        std::vector<BYTE> der;
        if (::CryptStringToBinaryA(blocks[i].text.c_str(), static_cast<DWORD>(blocks[i].text.size()),
                                   CRYPT_STRING_BASE64HEADER, nullptr, &der_size, nullptr, nullptr)) {
            der.resize(der_size);
            if (!::CryptStringToBinaryA(blocks[i].text.c_str(), static_cast<DWORD>(blocks[i].text.size()),
                                        CRYPT_STRING_BASE64HEADER, der.data(), &der_size, nullptr, nullptr))
                der.clear();
            der.resize(der_size);
        }
        CLocalMemory info;
        DWORD info_size = 0;
        HCRYPTKEY key = 0;
        if (der.empty() ||
            !::CryptDecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, der.data(), static_cast<DWORD>(der.size()),
                                   CRYPT_DECODE_ALLOC_FLAG, nullptr, &info.memory, &info_size) ||
            std::string(static_cast<CERT_PUBLIC_KEY_INFO*>(info.memory)->Algorithm.pszObjId) != szOID_RSA_RSA ||
            !::CryptImportPublicKeyInfo(impl_->provider, X509_ASN_ENCODING,
                                        static_cast<CERT_PUBLIC_KEY_INFO*>(info.memory), &key)) {
            why = which + "not an RSA public key";
            impl_->keys.clear();
            return false;
        }
        auto handle = std::make_unique<CKeyHandle>(key);
        DWORD bits = 0;
        DWORD bits_size = sizeof bits;
        if (!::CryptGetKeyParam(key, KP_KEYLEN, reinterpret_cast<BYTE*>(&bits), &bits_size, 0) ||
            bits < kMinimumKeyBits) {
            why = which + "RSA of " + std::to_string(bits) + " bits; " + std::to_string(kMinimumKeyBits) +
                  " or more are needed";
            impl_->keys.clear();
            return false;
        }
        impl_->keys.push_back(std::move(handle));
    }
    if (impl_->keys.empty()) {
        why = "no public key in it";
        return false;
    }
    return true;
}

size_t CReleaseKeys::Count() const { return impl_->keys.size(); }

int CReleaseKeys::Verify(const std::string& data, const std::string& signature) const {
    // CryptoAPI takes the signature's bytes least significant first.
    std::vector<BYTE> reversed(signature.rbegin(), signature.rend());
    for (size_t i = 0; i < impl_->keys.size(); ++i) {
        CHashHandle hash;
        if (!::CryptCreateHash(impl_->provider, CALG_SHA_256, 0, 0, &hash.hash) ||
            !::CryptHashData(hash.hash, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()), 0))
            return -1;
        if (!reversed.empty() &&
            ::CryptVerifySignatureW(hash.hash, reversed.data(), static_cast<DWORD>(reversed.size()),
                                    impl_->keys[i]->key, nullptr, 0))
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace crypto
