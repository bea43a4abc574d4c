#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/release_manifest.h"

namespace {

const std::string kDigestA(64, 'a');
const std::string kDigestB = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

const std::string kSound =
    "pellwick release manifest 1\n"
    "version V:5,0,7,31\n"
    "published 2026-12-13T10:00:00Z\n"
    "expires 2027-01-12T10:00:00Z\n"
    "file " + kDigestA + " 14 software/Brivanta/productinfo.txt\n"
    "file " + kDigestB + " 70211 software/FileList_Core.xml\n"
    "end\n";

constexpr int64_t kPublished = 1797156000;  // 2026-12-13T10:00:00Z
constexpr int64_t kExpires = 1799748000;    // 2027-01-12T10:00:00Z
constexpr int64_t kLongest = int64_t{core::kMaxValidDays} * 86400;

TEST(ReleaseManifest, ReadsWhatFormatWritesAndWritesItBackByteForByte) {
    core::ReleaseManifest manifest;
    std::string why;
    ASSERT_TRUE(core::ReadManifest(kSound, manifest, why)) << why;
    EXPECT_EQ("V:5,0,7,31", manifest.version);
    EXPECT_EQ(kPublished, manifest.published);
    ASSERT_TRUE(manifest.expires);
    EXPECT_EQ(kExpires, *manifest.expires);
    ASSERT_EQ(2u, manifest.files.size());
    const core::ManifestFile* core_list = manifest.Find("software/FileList_Core.xml");
    ASSERT_NE(nullptr, core_list);
    EXPECT_EQ(70211u, core_list->size);
    EXPECT_EQ(kDigestB, core::Sha256Text(core_list->sha256));
    EXPECT_EQ(nullptr, manifest.Find("software/FileList_All.xml"));
    EXPECT_EQ(kSound, core::FormatManifest(manifest));

    // Without an expiry, and with a file of size 0.
    manifest.expires.reset();
    manifest.files.push_back({"software/Pellwick.ini", 0, core::Sha256{}});
    core::ReleaseManifest again;
    ASSERT_TRUE(core::ReadManifest(core::FormatManifest(manifest), again, why)) << why;
    EXPECT_FALSE(again.expires);
    EXPECT_EQ(core::FormatManifest(manifest), core::FormatManifest(again));
}

std::string Replaced(const std::string& old_text, const std::string& new_text) {
    std::string text = kSound;
    const size_t at = text.find(old_text);
    EXPECT_NE(std::string::npos, at) << old_text;
    return text.replace(at, old_text.size(), new_text);
}

struct DamagedCase {
    const char* name;
    std::function<std::string()> text;
    const char* why;  // part of the reason given
};

class DamagedManifest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedManifest, IsRefusedWithItsReason) {
    core::ReleaseManifest manifest;
    std::string why;
    EXPECT_FALSE(core::ReadManifest(GetParam().text(), manifest, why));
    EXPECT_NE(std::string::npos, why.find(GetParam().why)) << why;
}

const std::string kFileLine = "file " + kDigestB + " 70211 software/FileList_Core.xml\n";

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedManifest,
    ::testing::Values(
        DamagedCase{"Empty", [] { return std::string(); }, "not a release manifest"},
        DamagedCase{"OtherHeader", [] { return Replaced("manifest 1", "manifest 2"); }, "not a release manifest"},
        DamagedCase{"TruncatedMidLine", [] { return kSound.substr(0, kSound.find(kFileLine) + 30); }, "cut short"},
        DamagedCase{"NoEnd", [] { return Replaced("end\n", ""); }, "no \"end\""},
        DamagedCase{"CarriageReturns", [] { return Replaced("end\n", "end\r\n"); }, "no \"end\""},
        DamagedCase{"TextAfterEnd", [] { return kSound + "file " + kDigestA + " 1 software/x\n"; }, "no \"end\""},
        DamagedCase{"EndTwice", [] { return kSound + "end\n"; }, "unknown field \"end\""},
        DamagedCase{"DigestTooShort", [] { return Replaced(kDigestB, kDigestB.substr(1)); }, "SHA-256"},
        DamagedCase{"DigestTooLong", [] { return Replaced(kDigestB, kDigestB + "0"); }, "SHA-256"},
        DamagedCase{"DigestUpperCase", [] { return Replaced(kDigestB, "0123456789ABCDEF" + kDigestB.substr(16)); },
                    "SHA-256"},
        DamagedCase{"DuplicatePath", [] { return Replaced("end\n", kFileLine + "end\n"); }, "named twice"},
        DamagedCase{"VersionTwice", [] { return Replaced("published", "version V:5,0,7,32\npublished"); },
                    "version given twice"},
        DamagedCase{"PublishedTwice", [] { return Replaced("expires", "published 2026-12-14T10:00:00Z\nexpires"); },
                    "published given twice"},
        DamagedCase{"ExpiresTwice", [] { return Replaced("file", "expires 2027-01-13T10:00:00Z\nfile"); },
                    "expires given twice"},
        DamagedCase{"UnknownField", [] { return Replaced("expires", "signer IT\nexpires"); }, "unknown field"},
        DamagedCase{"NoVersion", [] { return Replaced("version V:5,0,7,31\n", ""); }, "no version"},
        DamagedCase{"NoPublished", [] { return Replaced("published 2026-12-13T10:00:00Z\n", ""); },
                    "no publishing time"},
        DamagedCase{"VersionWithBlank", [] { return Replaced("V:5,0,7,31", "V:5, 0,7,31"); }, "not one value"},
        DamagedCase{"TwoBlanksInAFileLine", [] { return Replaced(" 70211", "  70211"); }, "file SHA256 SIZE PATH"},
        DamagedCase{"PathLeavingTheRoot", [] { return Replaced("software/FileList_Core.xml", "../x"); },
                    "below the server's root"},
        DamagedCase{"PathWithDotDotInside", [] { return Replaced("software/FileList_Core.xml", "software/../x"); },
                    "below the server's root"},
        DamagedCase{"AbsolutePath", [] { return Replaced("software/FileList_Core.xml", "/etc/x"); },
                    "below the server's root"},
        DamagedCase{"BackslashPath", [] { return Replaced("software/FileList_Core.xml", "software\\x"); },
                    "below the server's root"},
        DamagedCase{"EmptyName", [] { return Replaced("software/FileList_Core.xml", "software//x"); },
                    "below the server's root"},
        DamagedCase{"SizeNotDecimal", [] { return Replaced(" 70211 ", " 7021a "); }, "not a decimal"},
        DamagedCase{"SizeNegative", [] { return Replaced(" 70211 ", " -1 "); }, "not a decimal"},
        DamagedCase{"SizeLeadingZero", [] { return Replaced(" 70211 ", " 070211 "); }, "not a decimal"},
        DamagedCase{"SizeBeyond63Bits", [] { return Replaced(" 70211 ", " 99999999999999999999 "); }, "not a decimal"},
        DamagedCase{"February30", [] { return Replaced("2026-12-13", "2026-02-30"); }, "not a time"},
        DamagedCase{"February29OfACommonYear", [] { return Replaced("2026-12-13", "2100-02-29"); }, "not a time"},
        DamagedCase{"Month13", [] { return Replaced("2026-12-13", "2026-13-01"); }, "not a time"},
        DamagedCase{"Hour24", [] { return Replaced("T10:00:00Z\nexpires", "T24:00:00Z\nexpires"); }, "not a time"},
        DamagedCase{"LocalTime", [] { return Replaced("T10:00:00Z\nexpires", "T10:00:00+01:00\nexpires"); },
                    "not a time"},
        DamagedCase{"Before1970", [] { return Replaced("2026-12-13", "1969-12-31"); }, "not a time"},
        DamagedCase{"ExpiryBeforePublishing", [] { return Replaced("2027-01-12", "2026-12-12"); },
                    "expires before it was published"},
        DamagedCase{"ExpiryAtPublishing", [] { return Replaced("2027-01-12", "2026-12-13"); },
                    "expires before it was published"}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

struct AgeCase {
    const char* name;
    std::optional<int64_t> expires;
    int64_t now;
    std::optional<int64_t> newest_accepted;
    core::ManifestAge age;
};

class ManifestAgeTable : public ::testing::TestWithParam<AgeCase> {};

TEST_P(ManifestAgeTable, DecidesWhetherADesktopMayActOnIt) {
    core::ReleaseManifest manifest;
    manifest.published = kPublished;
    manifest.expires = GetParam().expires;
    EXPECT_EQ(GetParam().age, core::CheckManifestAge(manifest, GetParam().now, GetParam().newest_accepted));
}

using core::ManifestAge;
INSTANTIATE_TEST_SUITE_P(
    Table, ManifestAgeTable,
    ::testing::Values(
        AgeCase{"JustPublished", kExpires, kPublished, std::nullopt, ManifestAge::kUsable},
        AgeCase{"LastSecondBeforeExpiry", kExpires, kExpires - 1, std::nullopt, ManifestAge::kUsable},
        AgeCase{"AtItsExpiry", kExpires, kExpires, std::nullopt, ManifestAge::kExpired},
        AgeCase{"LongExpired", kExpires, kExpires + 86400 * 365, kPublished, ManifestAge::kExpired},
        AgeCase{"NoExpiry", std::nullopt, kPublished, std::nullopt, ManifestAge::kNoExpiry},
        AgeCase{"ValidForTheLongestTime", kPublished + kLongest, kPublished + kLongest - 1, std::nullopt,
                ManifestAge::kUsable},
        AgeCase{"ValidASecondTooLong", kPublished + kLongest + 1, kPublished, std::nullopt,
                ManifestAge::kValidTooLong},
        AgeCase{"AheadOfTheClockWithinTheSkew", kExpires, kPublished - core::kClockSkew, std::nullopt,
                ManifestAge::kUsable},
        AgeCase{"FromTheFuture", kExpires, kPublished - core::kClockSkew - 1, std::nullopt,
                ManifestAge::kFromFuture},
        AgeCase{"SameAsTheNewestAccepted", kExpires, kPublished + 60, kPublished, ManifestAge::kUsable},
        AgeCase{"NewerThanTheNewestAccepted", kExpires, kPublished + 60, kPublished - 1, ManifestAge::kUsable},
        AgeCase{"Replayed", kExpires, kPublished + 60, kPublished + 1, ManifestAge::kReplayed},
        AgeCase{"ReplayedWithoutExpiry", std::nullopt, kPublished + 60, kPublished + 30, ManifestAge::kNoExpiry}),
    [](const ::testing::TestParamInfo<AgeCase>& info) { return info.param.name; });

TEST(UtcTime, ReadsAndWritesKnownInstants) {
    const std::pair<const char*, int64_t> known[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2000-02-29T12:34:56Z", 951827696},
        {"2026-12-13T10:00:00Z", kPublished},
        {"9999-12-31T23:59:59Z", 253402300799},
    };
    for (const auto& [text, seconds] : known) {
        EXPECT_EQ(seconds, core::ParseUtcTime(text)) << text;
        EXPECT_EQ(text, core::FormatUtcTime(seconds)) << seconds;
    }
    for (const char* text : {"2026-12-13T10:00:00", "2026-12-13 10:00:00Z", "2026-12-13t10:00:00Z",
                             "2026-1-13T10:00:00Z", "2026-12-13T10:60:00Z", "2026-12-13T10:00:60Z",
                             "2026-00-13T10:00:00Z", "2026-12-00T10:00:00Z", "+026-12-13T10:00:00Z"})
        EXPECT_FALSE(core::ParseUtcTime(text)) << text;
}

TEST(Sha256Text, TakesOnlyLowerCaseHexOfItsLength) {
    core::Sha256 digest{};
    for (size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<uint8_t>(i * 9 + 1);
    const std::string text = core::Sha256Text(digest);
    EXPECT_EQ(64u, text.size());
    EXPECT_EQ(digest, core::ParseSha256Text(text));
    for (const std::string& bad : {std::string(), text.substr(1), text + "0", "G" + text.substr(1),
                                   "A" + text.substr(1), " " + text.substr(1)})
        EXPECT_FALSE(core::ParseSha256Text(bad)) << bad;
}

}  // namespace
