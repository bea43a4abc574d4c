#include <gtest/gtest.h>

#include <string>

#include "core/resume_rules.h"

namespace {

const std::wstring kTarget = L"D:\\E198EAB7\\Brivanta\\Program\\Tessaly.dll";

TEST(PartialPath, NamesTheTargetAndTheEntrysDigestInLowerCase) {
    const auto partial = core::PartialPathFor(kTarget, L"0123456789ABCDEF0123456789abcdef");
    ASSERT_TRUE(partial);
    EXPECT_EQ(kTarget + L".0123456789abcdef0123456789abcdef.~part", *partial);
    EXPECT_EQ(kTarget + L".0123456789abcdef0123456789abcdef.~part-tag", core::ValidatorPathFor(*partial));
    EXPECT_TRUE(core::IsResumeFileName(*partial));
    EXPECT_TRUE(core::IsResumeFileName(core::ValidatorPathFor(*partial)));
}

TEST(PartialPath, NoneForADigestTextThatCouldCarryAName) {
    for (const wchar_t* md5 : {L"", L"0123456789abcdef0123456789abcde", L"0123456789abcdef0123456789abcdef0",
                               L"..\\..\\..\\Windows\\system32\\x.dll", L"0123456789abcdef0123456789abcde\\",
                               L"0123456789abcdef0123456789abcdeg"})
        EXPECT_FALSE(core::PartialPathFor(kTarget, md5)) << md5;
}

TEST(ResumeFileName, OnlyTheNamesOfResumedTransfers) {
    for (const wchar_t* name : {L"a.dll", L"a.dll.~part", L"a.dll.0123.~part", L"a.dll.~dl1f4",
                                L"a.dll.0123456789abcdef0123456789abcdef.~partx",
                                L"a.dll_0123456789abcdef0123456789abcdef.~part",
                                L"a.dll.0123456789abcdef0123456789abcdez.~part-tag"})
        EXPECT_FALSE(core::IsResumeFileName(name)) << name;
}

struct ValidatorCase {
    const char* name;
    const char* etag;
    const char* last_modified;
    const char* expected;
};

class ValidatorTest : public ::testing::TestWithParam<ValidatorCase> {};

TEST_P(ValidatorTest, ChoosesWhatIfRangeMayCarry) {
    const ValidatorCase& c = GetParam();
    EXPECT_EQ(c.expected, core::ResumeValidator(c.etag, c.last_modified));
}

const char kDate[] = "Sun, 13 Dec 2026 10:00:00 GMT";
const std::string kLongTag = "\"" + std::string(250, 'a') + "\"";

INSTANTIATE_TEST_SUITE_P(
    Table, ValidatorTest,
    ::testing::Values(ValidatorCase{"StrongTag", "\"5f-1a2b\"", kDate, "\"5f-1a2b\""},
                      ValidatorCase{"WeakTagGivesTheDate", "W/\"5f-1a2b\"", kDate, kDate},
                      ValidatorCase{"UnquotedTagGivesTheDate", "5f-1a2b", kDate, kDate},
                      ValidatorCase{"DateAlone", "", kDate, kDate},
                      ValidatorCase{"Neither", "", "", ""},
                      ValidatorCase{"WeakTagAlone", "W/\"x\"", "", ""},
                      ValidatorCase{"ALineBreakWouldAddAHeader", "\"x\"\r\nRange: bytes=0-", "", ""},
                      ValidatorCase{"ABadTagNeverFallsBackToAnything", "\"x\r\n\"", "", ""},
                      ValidatorCase{"TooLong", kLongTag.c_str(), "", ""},
                      ValidatorCase{"NonAscii", "\"\xc3\xa9\"", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResumeHeaders, AskForTheRestOnlyIfTheFileIsUnchanged) {
    EXPECT_EQ("Range: bytes=94371840-\r\nIf-Range: \"abc\"\r\n", core::ResumeHeaders(94371840, "\"abc\""));
}

struct RangeCase {
    const char* content_range;
    uint64_t offset;
    uint64_t total;  // 0: not a continuation
};

class ContinuedTotalTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ContinuedTotalTest, AcceptsOnlyTheRestOfTheFileFromTheOffset) {
    const RangeCase& c = GetParam();
    const auto total = core::ContinuedTotal(c.content_range, c.offset);
    if (c.total == 0)
        EXPECT_FALSE(total) << c.content_range;
    else
        EXPECT_EQ(c.total, total.value_or(0)) << c.content_range;
}

INSTANTIATE_TEST_SUITE_P(Table, ContinuedTotalTest,
                         ::testing::Values(RangeCase{"bytes 100-999/1000", 100, 1000},
                                           RangeCase{"bytes 0-0/1", 0, 1},
                                           RangeCase{"bytes 101-999/1000", 100, 0},
                                           RangeCase{"bytes 100-998/1000", 100, 0},
                                           RangeCase{"bytes 100-999/*", 100, 0},
                                           RangeCase{"bytes */1000", 100, 0},
                                           RangeCase{"bytes 100-1000/1000", 100, 0},
                                           RangeCase{"items 100-999/1000", 100, 0},
                                           RangeCase{"bytes -100-999/1000", 100, 0},
                                           RangeCase{"bytes 100-99999999999999999999/1000", 100, 0},
                                           RangeCase{"", 0, 0}));

}  // namespace
