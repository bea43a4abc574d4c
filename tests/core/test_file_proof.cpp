#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <memory>
#include <optional>
#include <string>

#include "core/file_proof.h"
#include "crypto/sha256.h"

namespace {

const std::string kData = "Brivanta Office, medical edition.\r\n";

std::wstring DigestOf(const std::string& data) { return core::DigestText(core::Md5Of(data.data(), data.size())); }

// Feeds data in blocks of three bytes, as a write loop would; false when Add
// stopped the writer.
bool FeedAll(core::CFileProof& proof, const std::string& data) {
    for (size_t pos = 0; pos < data.size(); pos += 3)
        if (!proof.Add(data.data() + pos, std::min<size_t>(3, data.size() - pos))) return false;
    return true;
}

struct ProofCase {
    const char* name;
    std::optional<std::wstring> length;
    std::optional<std::wstring> md5;
    std::string written;
    bool fed_whole;
    bool proven;
    std::optional<std::wstring> sha256 = std::nullopt;
    bool sha256_required = false;
};

class FileProofTable : public ::testing::TestWithParam<ProofCase> {};

TEST_P(FileProofTable, ProvesWhatTheEntryGives) {
    const ProofCase& c = GetParam();
    core::CFileProof proof(core::ListedFileOf(c.length, c.md5, c.sha256, c.sha256_required),
                           std::make_unique<crypto::CSha256>());
    const bool fed = FeedAll(proof, c.written);
    EXPECT_EQ(c.fed_whole, fed);
    if (fed) {
        EXPECT_EQ(c.proven, proof.Finish());
    }
}

const std::wstring kLength = std::to_wstring(kData.size());
const std::wstring kDigest = DigestOf(kData);
std::string Altered() {
    std::string other = kData;
    other[5] ^= 1;
    return other;
}
std::wstring Sha256Of(const std::string& data) {
    const std::string text = core::Sha256Text(crypto::Sha256Of(data));
    return std::wstring(text.begin(), text.end());
}
const std::wstring kSha256 = Sha256Of(kData);
std::wstring UpperCase(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// The listed digest with only its last hexadecimal digit changed.
std::wstring LastDigitChanged() {
    std::wstring other = kDigest;
    other.back() = other.back() == L'0' ? L'1' : L'0';
    return other;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileProofTable,
    ::testing::Values(
        ProofCase{"Listed", kLength, kDigest, kData, true, true},
        ProofCase{"SameLengthOtherContent", kLength, kDigest, Altered(), true, false},
        ProofCase{"Shorter", kLength, kDigest, kData.substr(1), true, false},
        ProofCase{"LongerStopsTheWriter", kLength, kDigest, kData + "x", false, false},
        ProofCase{"NoLengthOtherContent", std::nullopt, kDigest, Altered(), true, false},
        ProofCase{"NoLengthLonger", std::nullopt, kDigest, kData + "x", true, false},
        ProofCase{"NoDigestRightLength", kLength, std::nullopt, Altered(), true, true},
        ProofCase{"NoDigestLonger", kLength, std::nullopt, kData + "x", false, false},
        ProofCase{"NothingListed", std::nullopt, std::nullopt, "anything", true, true},
        ProofCase{"DigestTextNotADigest", kLength, L"00", Altered(), true, true},
        ProofCase{"LengthTextNotANumber", L"12a", kDigest, kData + "x", true, false},
        ProofCase{"EmptyFile", L"0", DigestOf(""), "", true, true},
        ProofCase{"DigestDiffersInItsLastDigit", kLength, LastDigitChanged(), kData, true, false},
        ProofCase{"NoDigestShorter", kLength, std::nullopt, kData.substr(1), true, false},
        ProofCase{"NoUsableDigestShorter", kLength, L"0", kData.substr(0, kData.size() - 1), true, false},
        // A signed release: the SHA-256 decides even where the MD5 matches.
        ProofCase{"Sha256Listed", kLength, kDigest, kData, true, true, kSha256, true},
        ProofCase{"Sha256ListedInUpperCase", kLength, kDigest, kData, true, true, UpperCase(kSha256), true},
        ProofCase{"Sha256RequiredButMissing", kLength, kDigest, kData, true, false, std::nullopt, true},
        ProofCase{"Sha256RequiredButNotADigest", kLength, kDigest, kData, true, false, kSha256.substr(1), true},
        ProofCase{"Sha256OfOtherContentMd5Matching", kLength, kDigest, kData, true, false, Sha256Of(Altered()), true},
        ProofCase{"Sha256ListedUnrequestedStillChecked", kLength, kDigest, kData, true, false, Sha256Of(Altered())},
        ProofCase{"Sha256OnlyOtherContent", kLength, std::nullopt, Altered(), true, false, kSha256, true}),
    [](const ::testing::TestParamInfo<ProofCase>& info) { return info.param.name; });

TEST(ListedFileOf, ReadsOnlyWhatIsASizeOrADigest) {
    std::wstring lower = kDigest;
    for (auto& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    EXPECT_EQ(core::ListedFileOf(std::nullopt, kDigest).digest, core::ListedFileOf(std::nullopt, lower).digest);
    for (const wchar_t* text : {L"", L"-1", L" 12", L"12 ", L"+12", L"99999999999999999999"})
        EXPECT_FALSE(core::ListedFileOf(std::wstring(text), std::nullopt).length) << text;
    EXPECT_EQ(1234u, *core::ListedFileOf(std::wstring(L"1234"), std::nullopt).length);
    for (const wchar_t* text : {L"", L"0123456789ABCDEF0123456789ABCDE", L"0123456789ABCDEF0123456789ABCDEG"})
        EXPECT_FALSE(core::ListedFileOf(std::nullopt, std::wstring(text)).digest) << text;
}

TEST(FileProof, MismatchNamesExpectedAndGot) {
    core::CFileProof proof(core::ListedFileOf(std::wstring(L"3"), DigestOf("abc")));
    ASSERT_TRUE(FeedAll(proof, "abd"));
    EXPECT_FALSE(proof.Finish());
    EXPECT_EQ(L"expected 3 bytes, MD5 " + DigestOf("abc") + L"; got 3 bytes, MD5 " + DigestOf("abd"),
              proof.Mismatch());

    core::CFileProof longer(core::ListedFileOf(std::wstring(L"2"), std::nullopt));
    EXPECT_FALSE(FeedAll(longer, "abc"));
    EXPECT_EQ(L"expected 2 bytes; got more than 2 bytes", longer.Mismatch());
}

TEST(FileProof, AListedSha256NeedsTheHashToBeProven) {
    const core::ListedFile listed = core::ListedFileOf(std::wstring(L"3"), DigestOf("abc"), Sha256Of("abc"));
    core::CFileProof without(listed);
    ASSERT_TRUE(FeedAll(without, "abc"));
    EXPECT_FALSE(without.Finish());

    core::CFileProof other(core::ListedFileOf(std::wstring(L"3"), std::nullopt, Sha256Of("abc"), true),
                           std::make_unique<crypto::CSha256>());
    ASSERT_TRUE(FeedAll(other, "abd"));
    EXPECT_FALSE(other.Finish());
    EXPECT_EQ(L"expected 3 bytes, SHA-256 " + Sha256Of("abc") + L"; got 3 bytes, SHA-256 " + Sha256Of("abd"),
              other.Mismatch());
}

// A version text, a list or a settings copy has no entry, only a bound.
TEST(FileProof, ABoundStopsTheWriterPastIt) {
    core::ListedFile bound;
    bound.limit = 4;
    core::CFileProof within(bound);
    EXPECT_TRUE(FeedAll(within, "abcd"));
    EXPECT_TRUE(within.Finish());
    core::CFileProof past(bound);
    EXPECT_FALSE(FeedAll(past, "abcde"));
    EXPECT_EQ(L"more than 4 bytes, the bound of its kind", past.Mismatch());
}

// A package's body is bounded by the file it holds: an endless or padded
// body ends its transfer instead of filling the work folder's drive.
TEST(PackageBound, FollowsTheListedLengthWithRoomForTheHeaders) {
    struct Case {
        std::optional<uint64_t> length;
        uint64_t limit;
    };
    const Case cases[] = {
        {0, core::kPackageHeaders},
        {1000, 1001 + core::kPackageHeaders},
        {10000000, 10010000 + core::kPackageHeaders},
        {std::nullopt, core::kPackageLimit},
        {core::kPackageLimit + 1, core::kPackageLimit},
    };
    for (const Case& c : cases) {
        core::ListedFile plain;
        plain.length = c.length;
        plain.digest = core::Md5Of("x", 1);
        const core::ListedFile bound = core::PackageBoundOf(plain);
        ASSERT_TRUE(bound.limit.has_value());
        EXPECT_EQ(*bound.limit, c.limit);
        EXPECT_FALSE(bound.length || bound.digest) << "the package is not the listed file";
    }
}

}  // namespace
