#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/md5.h"

namespace {

std::wstring TextOf(const std::string& data) { return core::DigestText(core::Md5Of(data.data(), data.size())); }

// Feeds data in chunks of the given size, as a file read would.
std::wstring TextInChunks(const std::string& data, size_t chunk) {
    core::CCountChecksum md5;
    for (size_t pos = 0; pos < data.size(); pos += chunk)
        md5.Update(data.data() + pos, std::min(chunk, data.size() - pos));
    return core::DigestText(md5.Final());
}

struct VectorCase {
    std::string data;
    const wchar_t* digest;
};

class Md5VectorTest : public ::testing::TestWithParam<VectorCase> {};

TEST_P(Md5VectorTest, MatchesKnownDigest) {
    EXPECT_EQ(GetParam().digest, TextOf(GetParam().data));
    EXPECT_EQ(GetParam().digest, TextInChunks(GetParam().data, 1));
}

// The test suite of RFC 1321.
INSTANTIATE_TEST_SUITE_P(
    Rfc1321, Md5VectorTest,
    ::testing::Values(
        VectorCase{"", L"D41D8CD98F00B204E9800998ECF8427E"}, VectorCase{"a", L"0CC175B9C0F1B6A831C399E269772661"},
        VectorCase{"abc", L"900150983CD24FB0D6963F7D28E17F72"},
        VectorCase{"message digest", L"F96B697D7CB7938D525A2F31AAF161D0"},
        VectorCase{"abcdefghijklmnopqrstuvwxyz", L"C3FCD3D76192E4007DFB496CCA67E13B"},
        VectorCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                   L"D174AB98D277D9F5A5611C2C9F419D9F"},
        VectorCase{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                   L"57EDF4A22BE3C955AC49DA2E2107B67A"}));

// Lengths around the padding boundaries: 55 bytes still take the bit count in
// the same block, 56 to 63 need a second block, 64 fill one exactly.
INSTANTIATE_TEST_SUITE_P(
    PaddingBoundaries, Md5VectorTest,
    ::testing::Values(VectorCase{std::string(55, 'a'), L"EF1772B6DFF9A122358552954AD0DF65"},
                      VectorCase{std::string(56, 'a'), L"3B0C8AC703F828B04C6C197006D17218"},
                      VectorCase{std::string(57, 'a'), L"652B906D60AF96844EBD21B674F35E93"},
                      VectorCase{std::string(63, 'a'), L"B06521F39153D618550606BE297466D5"},
                      VectorCase{std::string(64, 'a'), L"014842D480B571495A4A0363793F7367"},
                      VectorCase{std::string(65, 'a'), L"C743A45E0D2E6A95CB859ADAE0248435"},
                      VectorCase{std::string(119, 'a'), L"8A7BD0732ED6A28CE75F6DABC90E1613"},
                      VectorCase{std::string(120, 'a'), L"5F61C0CCAD4CAC44C75FF505E1F1E537"},
                      VectorCase{std::string(121, 'a'), L"F6ACFCA2D47C87F2B14CA038234D3614"},
                      VectorCase{std::string(128, 'a'), L"E510683B3F5FFE4093D021808BC6FF70"}));

TEST(DigestTextTest, PadsEveryByteToTwoUpperCaseDigits) {
    core::Digest digest = {0x00, 0x0F, 0x10, 0xFF, 0xAB, 0x01, 0x09, 0xA0, 0, 0, 0, 0, 0, 0, 0x7E, 0x0C};
    EXPECT_EQ(L"000F10FFAB0109A00000000000007E0C", core::DigestText(digest));
}

TEST(DigestTextTest, RealDigestWithLeadingAndTrailingZeroBytes) {
    EXPECT_EQ(L"00AC8ED3B4327BDD4EBBEBCB2BA10A00", TextOf("610"));
}

TEST(Md5IncrementalTest, OddChunkSizesEqualOneShot) {
    std::string data;
    for (int i = 0; i < 300; ++i) data += char(i * 7 + 3);
    for (size_t length : {0, 1, 54, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 300}) {
        std::string part = data.substr(0, length);
        std::wstring expected = TextOf(part);
        for (size_t chunk : {1, 3, 7, 13, 55, 56, 57, 63, 64, 65, 100})
            EXPECT_EQ(expected, TextInChunks(part, chunk)) << "length " << length << ", chunk " << chunk;
    }
}

TEST(Md5IncrementalTest, EmptyUpdatesChangeNothing) {
    core::CCountChecksum md5;
    md5.Update("ab", 2);
    md5.Update("", 0);
    md5.Update("c", 1);
    md5.Update("", 0);
    EXPECT_EQ(L"900150983CD24FB0D6963F7D28E17F72", core::DigestText(md5.Final()));
}

TEST(Md5IncrementalTest, ResetStartsAFreshDigest) {
    core::CCountChecksum md5;
    md5.Update("something else entirely", 23);
    md5.Final();
    md5.Reset();
    md5.Update("abc", 3);
    EXPECT_EQ(L"900150983CD24FB0D6963F7D28E17F72", core::DigestText(md5.Final()));
}

TEST(Md5LargeInputTest, OneMillionLetters) {
    const std::string data(1000000, 'a');
    EXPECT_EQ(L"7707D6AE4E027C70EEA2A935C2296F21", TextOf(data));
    EXPECT_EQ(L"7707D6AE4E027C70EEA2A935C2296F21", TextInChunks(data, 1024));
}

TEST(Md5LargeInputTest, FiveMebibytePattern) {
    std::string data(5 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(((i * 31) ^ (i >> 9)) & 0xFF);
    EXPECT_EQ(L"04100BEB3BA3140ABF88540DBA72EA20", TextOf(data));
    EXPECT_EQ(L"04100BEB3BA3140ABF88540DBA72EA20", TextInChunks(data, 1024));
    EXPECT_EQ(L"04100BEB3BA3140ABF88540DBA72EA20", TextInChunks(data, 4093));
}

}  // namespace
