// The digest index must answer exactly as the plain substring search over
// the client text would, for digests that overlap, touch each other, sit
// inside longer hexadecimal runs or are cut by other characters.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>
#include "updater/lists/digest_index.h"

namespace {

const std::wstring kD1 = L"900150983CD24FB0D6963F7D28E17F72";
const std::wstring kD2 = L"D41D8CD98F00B204E9800998ECF8427E";

std::wstring LowerHex(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'F') c = c - L'A' + L'a';
    return text;
}

// Every substring of length 31 to 33 at every position, its lower-case form
// and a copy with the last character changed, plus a few fixed queries.
std::vector<std::wstring> QueriesFor(const std::wstring& text) {
    std::vector<std::wstring> queries = {kD1, kD2, LowerHex(kD1), L"", kD1.substr(1), kD1 + L"0"};
    for (size_t length = 31; length <= 33; ++length) {
        for (size_t pos = 0; pos + length <= text.size(); ++pos) {
            std::wstring window = text.substr(pos, length);
            queries.push_back(window);
            queries.push_back(LowerHex(window));
            window.back() = window.back() == L'0' ? L'1' : L'0';
            queries.push_back(window);
        }
    }
    return queries;
}

void ExpectSameAnswers(const std::wstring& text) {
    CDigestIndex index(text);
    for (const auto& query : QueriesFor(text))
        ASSERT_EQ(index.Contains(query), text.find(query) != std::wstring::npos)
            << "query " << testing::PrintToString(query) << " in " << testing::PrintToString(text);
}

struct Crafted {
    const char* name;
    std::wstring text;
};

class DigestIndexCrafted : public ::testing::TestWithParam<Crafted> {};

TEST_P(DigestIndexCrafted, AnswersAsTheSubstringSearch) { ExpectSameAnswers(GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Texts, DigestIndexCrafted,
    ::testing::Values(
        Crafted{"QuotedEntries", L"<File Path=\"c:\\a.dll\" MD5=\"" + kD1 + L"\"/><File MD5=\"" + kD2 + L"\"/>"},
        Crafted{"Touching", kD1 + kD2},
        Crafted{"Overlapping", kD1 + kD1.substr(0, 20) + L"\"" + kD1.substr(8) + kD1},
        Crafted{"InsideLongerRun", L"ABCDEF0123" + kD2 + L"98765"},
        Crafted{"CutByLowerCase", kD1.substr(0, 16) + L"a" + kD1.substr(16)},
        Crafted{"LowerCaseDigestInAPath", L"c:\\suite\\" + LowerHex(kD1) + L".dat " + kD2},
        Crafted{"ShorterThanADigest", kD1.substr(0, 31)},
        Crafted{"ExactlyOneDigest", kD1},
        Crafted{"NonAsciiNeighbours", L"文档" + kD1 + L"说明" + kD2 + L"é"},
        Crafted{"Empty", L""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DigestIndex, TouchingDigestsAlsoContainTheWindowsAcrossTheirBorder) {
    CDigestIndex index(kD1 + kD2);
    EXPECT_TRUE(index.Contains(kD1));
    EXPECT_TRUE(index.Contains(kD2));
    EXPECT_TRUE(index.Contains(kD1.substr(10) + kD2.substr(0, 10)));
    EXPECT_FALSE(index.Contains(kD2.substr(10) + kD1.substr(0, 10)));
}

// Random texts over an alphabet that is mostly upper-case hex, with the
// characters that end a run mixed in.
TEST(DigestIndex, RandomTextsAnswerAsTheSubstringSearch) {
    const std::wstring alphabet = L"0123456789ABCDEF0123456789ABCDEFa\"G<";
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 200; ++round) {
        std::wstring text;
        size_t length = next() % 200;
        for (size_t i = 0; i < length; ++i) text += alphabet[next() % alphabet.size()];
        ExpectSameAnswers(text);
    }
}

}  // namespace
