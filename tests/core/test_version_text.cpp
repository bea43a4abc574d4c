#include <gtest/gtest.h>

#include <string>

#include "core/version_text.h"

namespace {

// The byte-order mark as it appears as the first character of a decoded text.
const std::wstring kMark(1, wchar_t(0xFEFF));

struct NewerCase {
    const char* name;
    std::wstring server;
    std::wstring installed;
    int expected;
};

class NewerTest : public ::testing::TestWithParam<NewerCase> {};

TEST_P(NewerTest, Compares) {
    EXPECT_EQ(GetParam().expected, core::IsServerVersionNewer(GetParam().server, GetParam().installed));
}

INSTANTIATE_TEST_SUITE_P(
    Table, NewerTest,
    ::testing::Values(
        NewerCase{"Identical", L"V:1,2,3", L"V:1,2,3", 0},
        // Identical texts are never converted: even ones without any field.
        NewerCase{"IdenticalWithoutCommas", L"abc", L"abc", 0},
        NewerCase{"NewerMiddleField", L"V:1,3,0", L"V:1,2,9", 1},
        NewerCase{"OlderNeverDowngrades", L"V:1,2,3", L"V:1,2,4", 0},
        NewerCase{"NewerMostSignificant", L"1,0,0", L"0,9,9", 1},
        NewerCase{"NewerLastField", L"1,2,10", L"1,2,9", 1},
        // "V:2" and "V:1" both convert to 0, so the middle fields decide.
        NewerCase{"LabelSwallowsFirstNumber", L"V:2,0,0", L"V:1,9,9", 0},
        NewerCase{"FourNumbersLastThreeCount", L"V:5,0,7,31", L"V:5,0,7,30", 1},
        NewerCase{"FieldsLeftOfTripleIgnored", L"V:9,0,7,30", L"V:5,0,7,30", 0},
        NewerCase{"ServerWithoutComma", L"404 Not Found", L"V:1,2,3", 1},
        NewerCase{"InstalledWithoutComma", L"V:1,2,3", L"garbage", 1},
        NewerCase{"ServerWithOneComma", L"1,2", L"0,0,0", 1},
        NewerCase{"InstalledWithOneComma", L"0,0,0", L"9,9", 1},
        NewerCase{"EmptyLeadingField", L",5,5", L"1,0,0", 1},
        NewerCase{"NonNumericFieldsAreZero", L"V:a,b,c", L"V:0,0,0", 0},
        NewerCase{"SameNumbersDifferentSpelling", L"V:1, 02,3\r\n", L"V:1,2,3", 0},
        NewerCase{"LineEndAfterLastField", L"V:1,2,4\r\n", L"V:1,2,3", 1},
        NewerCase{"LargerThanInt32Saturates", L"1,1,99999999999", L"1,1,2147483647", 0},
        // The mark makes the texts differ, so the triple decides ...
        NewerCase{"MarkAgainstAnsiSameVersion", kMark + L"V:1,2,3", L"V:1,2,3", 0},
        NewerCase{"MarkAgainstAnsiNewer", kMark + L"V:1,2,4", L"V:1,2,3", 1},
        // ... and a mark right before a number turns that number into 0.
        NewerCase{"MarkBeforeLeadingNumberServer", kMark + L"1,2,3", L"1,2,3", 0},
        NewerCase{"MarkBeforeLeadingNumberInstalled", L"1,2,3", kMark + L"1,2,3", 1}),
    [](const ::testing::TestParamInfo<NewerCase>& info) { return std::string(info.param.name); });

TEST(VersionTripleTest, ReadsFromTheRight) {
    core::VersionFields four = core::VersionTriple(L"V:5,0,7,31");
    EXPECT_EQ(L"0", four.f3);
    EXPECT_EQ(L"7", four.f2);
    EXPECT_EQ(L"31", four.f1);

    core::VersionFields labelled = core::VersionTriple(L"V:2,0,0");
    EXPECT_EQ(L"V:2", labelled.f3);

    core::VersionFields one_comma = core::VersionTriple(L"1,2");
    EXPECT_EQ(L"", one_comma.f3);
    EXPECT_EQ(L"1", one_comma.f2);
    EXPECT_EQ(L"2", one_comma.f1);

    core::VersionFields none = core::VersionTriple(L"abc");
    EXPECT_EQ(L"", none.f3);
    EXPECT_EQ(L"", none.f2);
    EXPECT_EQ(L"abc", none.f1);
}

TEST(VersionDisplayFormTest, TextAfterFirstColon) {
    EXPECT_EQ(L"5,0,7,31", core::VersionDisplayForm(L"V:5,0,7,31"));
    EXPECT_EQ(L"1,2,3", core::VersionDisplayForm(L"1,2,3"));
    EXPECT_EQ(L"b:1,2,3", core::VersionDisplayForm(L"a:b:1,2,3"));
    EXPECT_EQ(L"", core::VersionDisplayForm(L"V:"));
    EXPECT_EQ(L"", core::VersionDisplayForm(L""));
    EXPECT_EQ(L"1,2,3", core::VersionDisplayForm(kMark + L"V:1,2,3"));
    EXPECT_EQ(kMark + L"1,2,3", core::VersionDisplayForm(kMark + L"1,2,3"));
}

std::string Bytes(std::initializer_list<unsigned char> values) { return std::string(values.begin(), values.end()); }

TEST(Utf16VersionTextTest, DetectsEitherMark) {
    EXPECT_TRUE(core::IsUtf16VersionText(Bytes({0xFF, 0xFE, 'V', 0})));
    EXPECT_TRUE(core::IsUtf16VersionText(Bytes({0xFE, 0xFF, 0, 'V'})));
    EXPECT_TRUE(core::IsUtf16VersionText(Bytes({0xFF, 0xFE})));
    EXPECT_FALSE(core::IsUtf16VersionText("V:1,2,3"));
    EXPECT_FALSE(core::IsUtf16VersionText(Bytes({0xFF})));
    EXPECT_FALSE(core::IsUtf16VersionText(""));
    EXPECT_FALSE(core::IsUtf16VersionText(Bytes({0xEF, 0xBB, 0xBF, 'V'})));  // UTF-8 mark: ANSI branch
}

TEST(Utf16VersionTextTest, DecodesLittleEndianKeepingTheMark) {
    std::string bytes = Bytes({0xFF, 0xFE, 'V', 0, ':', 0, '1', 0, ',', 0, '2', 0, ',', 0, '3', 0, 0x2D, 0x4E});
    EXPECT_EQ(kMark + L"V:1,2,3" + wchar_t(0x4E2D), core::DecodeUtf16VersionText(bytes));
}

TEST(Utf16VersionTextTest, ZeroCharacterEndsTheText) {
    std::string bytes = Bytes({0xFF, 0xFE, '1', 0, 0, 0, '2', 0});
    EXPECT_EQ(kMark + L"1", core::DecodeUtf16VersionText(bytes));
    // A zero byte inside a character does not end it.
    EXPECT_EQ(kMark + wchar_t(0x3100), core::DecodeUtf16VersionText(Bytes({0xFF, 0xFE, 0, '1'})));
}

TEST(Utf16VersionTextTest, BigEndianFileIsReadAsLittleEndian) {
    std::string bytes = Bytes({0xFE, 0xFF, 0, '1', 0, ',', 0, '2'});
    std::wstring expected = {wchar_t(0xFFFE), wchar_t(0x3100), wchar_t(0x2C00), wchar_t(0x3200)};
    EXPECT_EQ(expected, core::DecodeUtf16VersionText(bytes));
}

TEST(Utf16VersionTextTest, TrailingOddByteIsDropped) {
    EXPECT_EQ(kMark + L"1", core::DecodeUtf16VersionText(Bytes({0xFF, 0xFE, '1', 0, '2'})));
}

}  // namespace
