#include <gtest/gtest.h>

#include <string>

#include "core/download_paths.h"

namespace {

const std::wstring kDir = L"C:\\E198EAB7\\";
const std::wstring kServer = L"http://10.1.2.3//";

struct LocateCase {
    const char* name;
    const wchar_t* path;
    bool suite_missing;
    bool package_mode;
    const wchar_t* target_path;  // below kDir
    const wchar_t* target_folder;
    const wchar_t* package_path;
    const wchar_t* entry_url;  // below kServer + "software//"
    const wchar_t* package_url;
};

std::string CaseName(const ::testing::TestParamInfo<LocateCase>& info) { return info.param.name; }

class LocateTest : public ::testing::TestWithParam<LocateCase> {};

TEST_P(LocateTest, NamesEveryPlace) {
    const LocateCase& c = GetParam();
    core::EntryLocations where = core::LocateEntry(c.path, kDir, kServer, c.suite_missing, c.package_mode);
    EXPECT_EQ(kDir + c.target_path, where.target_path);
    EXPECT_EQ(kDir + c.target_folder, where.target_folder + L"\\");
    EXPECT_EQ(kDir + c.package_path, where.package_path);
    EXPECT_EQ(kServer + L"software//" + c.entry_url, where.entry_url);
    EXPECT_EQ(kServer + L"software//" + c.package_url, where.package_url);
    EXPECT_TRUE(core::IsEntryInsideFolder(c.path, c.suite_missing, where, kDir));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LocateTest,
    ::testing::Values(
        // An installed suite keeps the list's top folder; packages get ".zip".
        LocateCase{"InstalledPlain", L"Brivanta\\program\\a.dll", false, false, L"Brivanta\\program\\a.dll",
                   L"Brivanta\\program\\", L"Brivanta\\program\\a.dll", L"Brivanta\\program\\a.dll",
                   L"BrivantaAll\\program\\a.dll"},
        LocateCase{"InstalledPackage", L"Brivanta\\program\\a.dll", false, true, L"Brivanta\\program\\a.dll",
                   L"Brivanta\\program\\", L"Brivanta\\program\\a.dll.zip", L"Brivanta\\program\\a.dll",
                   L"BrivantaAll\\program\\a.dll.zip"},
        // A new installation's list names packages: the top folder goes, the
        // plain file loses the ".zip".
        LocateCase{"NewPackage", L"BrivantaAll\\program\\lib.dll.zip", true, true, L"program\\lib.dll",
                   L"program\\", L"program\\lib.dll.zip", L"Brivanta\\program\\lib.dll",
                   L"BrivantaAll\\program\\lib.dll.zip"},
        LocateCase{"NewPackedImage", L"BrivantaAll\\program\\image.zip.zip", true, true, L"program\\image",
                   L"program\\", L"program\\image.zip.zip", L"Brivanta\\program\\image",
                   L"BrivantaAll\\program\\image.zip.zip"},
        // An image archive keeps its name as a plain file.
        LocateCase{"InstalledImage", L"Brivanta\\program\\image.zip", false, true, L"Brivanta\\program\\image.zip",
                   L"Brivanta\\program\\", L"Brivanta\\program\\image.zip.zip", L"Brivanta\\program\\image.zip",
                   L"BrivantaAll\\program\\image.zip.zip"},
        LocateCase{"NewWithoutFolder", L"zentor.exe", true, false, L"zentor.exe", L"", L"zentor.exe",
                   L"zentor.exe", L"zentor.exe"},
        // Replacements are case-sensitive.
        LocateCase{"OtherCase", L"brivanta\\a.dll", false, true, L"brivanta\\a.dll", L"brivanta\\",
                   L"brivanta\\a.dll.zip", L"brivanta\\a.dll", L"brivanta\\a.dll.zip"},
        // Parent steps that stay inside the folder are accepted.
        LocateCase{"StepsInside", L"Brivanta\\x\\..\\a.dll", false, false, L"Brivanta\\x\\..\\a.dll",
                   L"Brivanta\\x\\..\\", L"Brivanta\\x\\..\\a.dll", L"Brivanta\\x\\..\\a.dll",
                   L"BrivantaAll\\x\\..\\a.dll"}),
    CaseName);

// The ".zip" and "Brivanta" rules rewrite the Path alone: a server address
// or a download folder that holds either is left as it is.
TEST(LocateEntry, RewritesThePathAlone) {
    const std::wstring server = L"http://updates.zip.example//Brivanta//";
    const std::wstring folder = L"D:\\Brivanta.zip\\";
    const core::EntryLocations where = core::LocateEntry(L"Brivanta\\program\\a.dll", folder, server, false, true);
    EXPECT_EQ(server + L"software//Brivanta\\program\\a.dll", where.entry_url);
    EXPECT_EQ(server + L"software//BrivantaAll\\program\\a.dll.zip", where.package_url);
    EXPECT_EQ(folder + L"Brivanta\\program\\a.dll", where.target_path);
    EXPECT_EQ(folder + L"Brivanta\\program\\a.dll.zip", where.package_path);
    EXPECT_TRUE(core::IsEntryInsideFolder(L"Brivanta\\program\\a.dll", false, where, folder));
}

// A Path written with slashes names its folder, as one with backslashes does.
TEST(LocateEntry, EitherSeparatorEndsTheFolder) {
    for (bool suite_missing : {false, true}) {
        const core::EntryLocations where =
            core::LocateEntry(L"Brivanta/program/forms/a.xml", kDir, kServer, suite_missing, false);
        EXPECT_EQ(kDir + (suite_missing ? L"program/forms" : L"Brivanta/program/forms"), where.target_folder);
    }
}

struct RefuseCase {
    const char* name;
    const wchar_t* path;
    bool suite_missing;
};

std::string RefuseName(const ::testing::TestParamInfo<RefuseCase>& info) { return info.param.name; }

class RefuseTest : public ::testing::TestWithParam<RefuseCase> {};

TEST_P(RefuseTest, Refuses) {
    const RefuseCase& c = GetParam();
    for (bool package_mode : {false, true}) {
        core::EntryLocations where = core::LocateEntry(c.path, kDir, kServer, c.suite_missing, package_mode);
        EXPECT_FALSE(core::IsEntryInsideFolder(c.path, c.suite_missing, where, kDir)) << package_mode;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefuseTest,
    ::testing::Values(RefuseCase{"Rooted", L"\\Windows\\a.dll", false},
                      // A new installation would drop the empty top folder.
                      RefuseCase{"RootedNew", L"\\Windows\\a.dll", true},
                      RefuseCase{"Drive", L"C:\\Windows\\a.dll", false},
                      RefuseCase{"DriveNew", L"C:\\Windows\\a.dll", true},
                      RefuseCase{"DriveRelative", L"C:a.dll", false},
                      RefuseCase{"Share", L"\\\\server\\share\\a.dll", false},
                      RefuseCase{"DevicePath", L"\\\\?\\C:\\a.dll", true},
                      RefuseCase{"Stream", L"Brivanta\\a.dll:evil", false},
                      RefuseCase{"Climbs", L"Brivanta\\..\\..\\a.dll", false},
                      RefuseCase{"ClimbsWithSlash", L"Brivanta/../../a.dll", false},
                      RefuseCase{"Leading", L"..\\a.dll", false},
                      // Dropping the top folder would drop the climbing step.
                      RefuseCase{"LeadingNew", L"..\\a.dll", true},
                      // Dropping the top folder leaves a parent step in front.
                      RefuseCase{"ClimbsAfterTopFolder", L"Brivanta\\..\\a.dll", true},
                      // Windows drops trailing dots and blanks: ". ." reads as "..".
                      RefuseCase{"DotsAndBlanks", L"Brivanta\\.. \\.. \\a.dll", false},
                      RefuseCase{"ThreeDots", L"Brivanta\\...\\a.dll", false},
                      // The ".zip" rule turns "..zip." into "..".
                      RefuseCase{"ZipRuleMakesParent", L"Brivanta\\..zip.\\..zip.\\a.dll.zip", false},
                      RefuseCase{"Empty", L"", false},
                      RefuseCase{"OnlyTopFolder", L"Brivanta\\", true},
                      RefuseCase{"FolderItself", L"Brivanta\\.", true},
                      RefuseCase{"BackToFolder", L"Brivanta\\..", false}),
    RefuseName);

TEST(EntryRelativePath, DropsTheTopFolderOnlyForANewInstallation) {
    EXPECT_EQ(L"Brivanta\\program\\a.dll", core::EntryRelativePath(L"Brivanta\\program\\a.dll", false));
    EXPECT_EQ(L"program\\a.dll", core::EntryRelativePath(L"Brivanta\\program\\a.dll", true));
    EXPECT_EQ(L"a.dll", core::EntryRelativePath(L"a.dll", true));
    // A slash separates the top folder as a backslash does.
    EXPECT_EQ(L"b.dll", core::EntryRelativePath(L"a/b.dll", true));
    EXPECT_EQ(L"program/a.dll", core::EntryRelativePath(L"Brivanta/program/a.dll", true));
}

}  // namespace
