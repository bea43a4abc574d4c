// The release signing key of "build --sign", read and checked before the
// build writes anything. Keys are made and releases signed by the native
// tool only (OpenSSL); the Windows build only verifies, and refuses keygen
// and --sign with kSigningIsNativeOnly.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

namespace publish {

constexpr wchar_t kSigningIsNativeOnly[] =
    L"keygen and --sign need the native tool (Linux); the Windows build only verifies";

// The names keygen gives the two halves of a key pair.
constexpr wchar_t kPrivateKeyFile[] = L"release-signing.key";
constexpr wchar_t kPublicKeyFile[] = L"release-signing.pub";

class CSigningKey {
public:
    CSigningKey();
    ~CSigningKey();
    CSigningKey(const CSigningKey&) = delete;
    CSigningKey& operator=(const CSigningKey&) = delete;

    // False, with why, when the file cannot be read, when group or others
    // may read or change it (as ssh refuses such a key), or when it holds
    // anything but one unencrypted RSA private key of 3072 bits or more.
    bool Load(const std::filesystem::path& file, std::wstring& why);
    // The signature's bytes; raises std::runtime_error.
    std::string Sign(const std::string& data) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace publish
