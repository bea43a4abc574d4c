#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pem_blocks.h"

namespace {

TEST(PemBlocks, TakesEveryBlockWholeAndIgnoresTextAround) {
    const std::string text =
        "# release keys\r\n"
        "-----BEGIN PUBLIC KEY-----\r\n"
        "QUJD\r\n"
        "-----END PUBLIC KEY-----\r\n"
        "\n"
        "-----BEGIN PRIVATE KEY-----\n"
        "REVG\n"
        "R0hJ\n"
        "-----END PRIVATE KEY-----";  // no line end after the last line
    std::vector<core::PemBlock> blocks;
    std::string why;
    ASSERT_TRUE(core::ReadPemBlocks(text, blocks, why)) << why;
    ASSERT_EQ(2u, blocks.size());
    EXPECT_EQ("PUBLIC KEY", blocks[0].label);
    EXPECT_EQ("-----BEGIN PUBLIC KEY-----\nQUJD\n-----END PUBLIC KEY-----\n", blocks[0].text);
    EXPECT_EQ("PRIVATE KEY", blocks[1].label);
    EXPECT_EQ("-----BEGIN PRIVATE KEY-----\nREVG\nR0hJ\n-----END PRIVATE KEY-----\n", blocks[1].text);

    ASSERT_TRUE(core::ReadPemBlocks("no key here\n", blocks, why));
    EXPECT_TRUE(blocks.empty());
}

TEST(PemBlocks, RefusesBlocksThatDoNotClose) {
    const std::pair<const char*, const char*> broken[] = {
        {"-----BEGIN PUBLIC KEY-----\nQUJD\n", "has no END line"},
        {"QUJD\n-----END PUBLIC KEY-----\n", "line 2: an END line without its BEGIN"},
        {"-----BEGIN PUBLIC KEY-----\nQUJD\n-----END PRIVATE KEY-----\n", "line 3: an END line without its BEGIN"},
        {"-----BEGIN PUBLIC KEY-----\n-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n",
         "line 2: a block begins inside another"},
    };
    for (const auto& [text, reason] : broken) {
        std::vector<core::PemBlock> blocks;
        std::string why;
        EXPECT_FALSE(core::ReadPemBlocks(text, blocks, why)) << text;
        EXPECT_NE(std::string::npos, why.find(reason)) << why;
    }
}

}  // namespace
