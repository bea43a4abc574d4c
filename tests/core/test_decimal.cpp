#include <gtest/gtest.h>

#include "core/decimal.h"

namespace {

struct DecimalCase {
    const wchar_t* text;
    int32_t expected;
};

class DecimalTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalTest, Converts) { EXPECT_EQ(GetParam().expected, core::ParseDecimal(GetParam().text)); }

INSTANTIATE_TEST_SUITE_P(Table, DecimalTest,
                         ::testing::Values(DecimalCase{L"1", 1}, DecimalCase{L"", 0}, DecimalCase{L"true", 0},
                                           DecimalCase{L"  \t42abc", 42}, DecimalCase{L"-7", -7},
                                           DecimalCase{L"+5", 5}, DecimalCase{L"- 5", 0}, DecimalCase{L"0x10", 0},
                                           DecimalCase{L"007", 7}, DecimalCase{L"2147483647", 2147483647},
                                           DecimalCase{L"2147483648", 2147483647},
                                           DecimalCase{L"-2147483648", -2147483647 - 1},
                                           DecimalCase{L"99999999999999999999", 2147483647},
                                           DecimalCase{L"-99999999999999999999", -2147483647 - 1}));

}  // namespace
