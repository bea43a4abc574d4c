// CryptoAPI checks the signatures that OpenSSL's tool made (the same table as
// the native test of the OpenSSL implementation), byte order included.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "crypto/release_keys.h"
#include "crypto/sha256.h"
#include "tests/fixtures/signing/signature_cases.h"

namespace {

// A vector from the program's resources: "a.pub" is resource A_PUB.
std::string Fixture(const std::string& file) {
    std::wstring name;
    for (char c : file) name += c == '.' ? L'_' : static_cast<wchar_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    HRSRC found = ::FindResourceW(nullptr, name.c_str(), MAKEINTRESOURCEW(10));  // RT_RCDATA
    EXPECT_NE(nullptr, found) << file;
    HGLOBAL loaded = found ? ::LoadResource(nullptr, found) : nullptr;
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes) return std::string();
    return std::string(static_cast<const char*>(bytes), ::SizeofResource(nullptr, found));
}

#include "tests/fixtures/signing/signature_tests.h"

TEST(Sha256, GivesTheStandardsVector) {
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
              core::Sha256Text(crypto::Sha256Of(std::string("abc"))));
    crypto::CSha256 sha;
    for (char c : std::string("abc")) sha.Add(&c, 1);
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", core::Sha256Text(sha.Finish()));
}

}  // namespace
