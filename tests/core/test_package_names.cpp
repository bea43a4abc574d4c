#include <gtest/gtest.h>

#include <string>

#include "core/package_names.h"

namespace {

struct NameCase {
    const char* name;
    const wchar_t* text;
    const wchar_t* expected;
};

std::string CaseName(const ::testing::TestParamInfo<NameCase>& info) { return info.param.name; }

class RemoveZipTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(RemoveZipTest, Removes) { EXPECT_EQ(GetParam().expected, core::RemoveZipSuffix(GetParam().text)); }

INSTANTIATE_TEST_SUITE_P(
    Table, RemoveZipTest,
    ::testing::Values(
        NameCase{"ImageArchiveKept", L"program\\image.zip", L"program\\image.zip"},
        NameCase{"PackedImageArchive", L"program\\image.zip.zip", L"program\\image"},
        NameCase{"PackedLibrary", L"program\\lib.dll.zip", L"program\\lib.dll"},
        NameCase{"EveryOccurrence", L"a.zip\\b.zip\\c.txt.zip", L"a\\b\\c.txt"},
        NameCase{"ImageNameAnywhere", L"myimage.zip\\lib.dll.zip", L"myimage.zip\\lib.dll.zip"},
        NameCase{"PackedZip", L"program\\data.zip.zip", L"program\\data"},
        NameCase{"NoZip", L"program\\lib.dll", L"program\\lib.dll"},
        NameCase{"CaseSensitive", L"program\\lib.dll.ZIP", L"program\\lib.dll.ZIP"},
        NameCase{"ImageCaseSensitive", L"program\\Image.zip", L"program\\Image"},
        NameCase{"UrlWithPackageFolder",
                 L"http://10.1.2.3//software//Brivanta\\program\\lib.dll.zip",
                 L"http://10.1.2.3//software//Brivanta\\program\\lib.dll"},
        NameCase{"Empty", L"", L""}),
    CaseName);

class PlainFolderTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PlainFolderTest, Replaces) {
    EXPECT_EQ(GetParam().expected, core::ReplaceBrivantaAllWithBrivanta(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlainFolderTest,
    ::testing::Values(NameCase{"PackageFolder", L"BrivantaAll\\program\\a.dll", L"Brivanta\\program\\a.dll"},
                      NameCase{"EveryOccurrence", L"BrivantaAll\\BrivantaAll.txt", L"Brivanta\\Brivanta.txt"},
                      NameCase{"PlainFolderUnchanged", L"Brivanta\\program\\a.dll", L"Brivanta\\program\\a.dll"},
                      NameCase{"CaseSensitive", L"brivantaall\\a.dll", L"brivantaall\\a.dll"},
                      // Replaced text is not searched again.
                      NameCase{"NoSecondPass", L"BrivantaAllAll\\a.dll", L"BrivantaAll\\a.dll"}),
    CaseName);

class PackageFolderTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PackageFolderTest, Replaces) {
    EXPECT_EQ(GetParam().expected, core::ReplaceBrivantaWithBrivantaAll(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PackageFolderTest,
    ::testing::Values(NameCase{"PlainFolder", L"Brivanta\\program\\a.dll", L"BrivantaAll\\program\\a.dll"},
                      NameCase{"EveryOccurrence", L"Brivanta\\Brivanta.txt", L"BrivantaAll\\BrivantaAll.txt"},
                      // Already a package path: left whole, even its other "Brivanta".
                      NameCase{"AlreadyPackageFolder", L"BrivantaAll\\Brivanta.txt", L"BrivantaAll\\Brivanta.txt"},
                      NameCase{"CaseSensitive", L"brivanta\\a.dll", L"brivanta\\a.dll"},
                      NameCase{"Empty", L"", L""}),
    CaseName);

TEST(ReplaceAllTest, EmptyPatternLeavesTextAlone) {
    EXPECT_EQ(L"abc", core::ReplaceAll(L"abc", L"", L"x"));
    EXPECT_EQ(L"xbxb", core::ReplaceAll(L"abab", L"a", L"x"));
    EXPECT_EQ(L"aaaa", core::ReplaceAll(L"aa", L"a", L"aa"));
}

}  // namespace
