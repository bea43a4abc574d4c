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

class ReleaseKeysVerify : public ::testing::TestWithParam<signing_cases::VerifyCase> {};

TEST_P(ReleaseKeysVerify, NamesTheKeyThatSigned) {
    const signing_cases::VerifyCase& c = GetParam();
    crypto::CReleaseKeys keys;
    std::string why;
    ASSERT_TRUE(keys.Load(Fixture(c.key_file), why)) << why;
    std::string manifest = Fixture("manifest.txt");
    std::string signature = Fixture(c.signature_file);
    signing_cases::Apply(c.damage, manifest, signature);
    EXPECT_EQ(c.index, keys.Verify(manifest, signature));
}

INSTANTIATE_TEST_SUITE_P(Table, ReleaseKeysVerify, ::testing::ValuesIn(signing_cases::kVerifyCases),
                         [](const ::testing::TestParamInfo<signing_cases::VerifyCase>& info) {
                             return info.param.name;
                         });

class ReleaseKeysRefused : public ::testing::TestWithParam<signing_cases::RefusedCase> {};

TEST_P(ReleaseKeysRefused, RefusesTheWholeFileWithItsReason) {
    const signing_cases::RefusedCase& c = GetParam();
    std::string text;
    for (const char* file : c.files) text += Fixture(file);
    text += c.text;
    crypto::CReleaseKeys keys;
    std::string why;
    ASSERT_TRUE(keys.Load(Fixture("ab.pub"), why)) << why;
    EXPECT_FALSE(keys.Load(text, why));
    EXPECT_NE(std::string::npos, why.find(c.why)) << why;
    EXPECT_EQ(0u, keys.Count());
    EXPECT_EQ(-1, keys.Verify(Fixture("manifest.txt"), Fixture("manifest.a.sig")));
}

INSTANTIATE_TEST_SUITE_P(Table, ReleaseKeysRefused, ::testing::ValuesIn(signing_cases::kRefusedCases),
                         [](const ::testing::TestParamInfo<signing_cases::RefusedCase>& info) {
                             return info.param.name;
                         });

TEST(Sha256, GivesTheStandardsVector) {
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
              core::Sha256Text(crypto::Sha256Of(std::string("abc"))));
    crypto::CSha256 sha;
    for (char c : std::string("abc")) sha.Add(&c, 1);
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", core::Sha256Text(sha.Finish()));
}

}  // namespace
