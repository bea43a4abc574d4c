// Deliberately failing program for the bench's own test: one passing and one
// failing case, so the report must count and name them separately.
#include <gtest/gtest.h>

TEST(BenchSelfTest, Passes) { EXPECT_EQ(2, 1 + 1); }

TEST(BenchSelfTest, FailsOnPurpose) { EXPECT_EQ(3, 1 + 1) << "this failure is expected by the bench's own test"; }
