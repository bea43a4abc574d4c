#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/release_manifest.h"
#include "crypto/release_keys.h"
#include "crypto/release_signer.h"
#include "crypto/sha256.h"
#include "tests/fixtures/signing/signature_cases.h"

namespace {

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(PELLWICK_SIGNING_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#include "tests/fixtures/signing/signature_tests.h"

// The vectors' manifest, written by hand in make_vectors.sh, is of the form
// that FormatManifest writes.
TEST(ReleaseKeys, SignedManifestOfTheVectorsIsOfTheFormat) {
    core::ReleaseManifest manifest;
    std::string why;
    ASSERT_TRUE(core::ReadManifest(Fixture("manifest.txt"), manifest, why)) << why;
    EXPECT_EQ(Fixture("manifest.txt"), core::FormatManifest(manifest));
    EXPECT_EQ(crypto::Sha256Of(std::string("abc")), manifest.Find("software/Brivanta/productinfo.txt")->sha256);
}

TEST(ReleaseKeys, CountsTheKeysOfAFile) {
    crypto::CReleaseKeys keys;
    std::string why;
    ASSERT_TRUE(keys.Load(Fixture("ab.pub"), why)) << why;
    EXPECT_EQ(2u, keys.Count());
    ASSERT_TRUE(keys.Load(Fixture("b.pub"), why)) << why;
    EXPECT_EQ(1u, keys.Count());
}

// The signer's signatures are what OpenSSL's tool writes: PKCS #1 v1.5 is
// deterministic, so signing the manifest with key A gives its vector.
TEST(ReleaseSigner, SignsAsOpenSslsToolDoes) {
    crypto::CReleaseSigner signer;
    std::string why;
    ASSERT_TRUE(signer.Load(Fixture("a.key"), why)) << why;
    EXPECT_EQ(Fixture("manifest.a.sig"), signer.Sign(Fixture("manifest.txt")));

    const std::pair<std::string, const char*> refused[] = {
        {Fixture("a.pub"), "a public key"},
        {Fixture("a.key") + Fixture("b.key"), "more than one block"},
        {"", "no key in it"},
        {"-----BEGIN ENCRYPTED PRIVATE KEY-----\nAAAA\n-----END ENCRYPTED PRIVATE KEY-----\n", "encrypted"},
        {"-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", "not an RSA private key"},
    };
    for (const auto& [text, reason] : refused) {
        EXPECT_FALSE(signer.Load(text, why)) << reason;
        EXPECT_NE(std::string::npos, why.find(reason)) << why;
    }
    EXPECT_THROW(signer.Sign("data"), std::runtime_error);
}

TEST(ReleaseSigner, MakesKeyPairsThatVerifyTheirSignatures) {
    crypto::KeyPairPem pair;
    std::string why;
    ASSERT_TRUE(crypto::GenerateKeyPair(pair, why)) << why;
    EXPECT_EQ(0u, pair.private_pem.find("-----BEGIN PRIVATE KEY-----\n"));
    crypto::CReleaseSigner signer;
    ASSERT_TRUE(signer.Load(pair.private_pem, why)) << why;
    crypto::CReleaseKeys keys;
    ASSERT_TRUE(keys.Load(Fixture("a.pub") + pair.public_pem, why)) << why;
    const std::string signature = signer.Sign("pellwick release manifest 1\n");
    EXPECT_EQ(384u, signature.size());
    EXPECT_EQ(1, keys.Verify("pellwick release manifest 1\n", signature));
}

TEST(Sha256, GivesTheStandardsVectors) {
    const std::pair<std::string, const char*> vectors[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& [message, digest] : vectors) {
        EXPECT_EQ(digest, core::Sha256Text(crypto::Sha256Of(message))) << message;
        // In pieces, as a download arrives.
        crypto::CSha256 sha;
        for (char c : message) sha.Add(&c, 1);
        EXPECT_EQ(digest, core::Sha256Text(sha.Finish())) << message;
    }
}

}  // namespace
