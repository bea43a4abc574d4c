// SHA-256 through the platform's cryptography: CryptoAPI on Windows (the
// AES provider, present from XP SP3 on), OpenSSL's libcrypto natively.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include "core/file_proof.h"

namespace crypto {

class CSha256 : public core::CSha256Sink {
public:
    CSha256();
    ~CSha256() override;
    CSha256(const CSha256&) = delete;
    CSha256& operator=(const CSha256&) = delete;

    void Add(const void* bytes, size_t count) override;
    // Called once; the digest of everything added.
    core::Sha256 Finish() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

core::Sha256 Sha256Of(const void* bytes, size_t count);
inline core::Sha256 Sha256Of(const std::string& bytes) { return Sha256Of(bytes.data(), bytes.size()); }

// What a file proof needs to check an entry's SHA-256: nothing when the
// entry lists none.
inline std::unique_ptr<core::CSha256Sink> Sha256SinkFor(const core::ListedFile& listed) {
    return listed.sha256 ? std::make_unique<CSha256>() : nullptr;
}

}  // namespace crypto
