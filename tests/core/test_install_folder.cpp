#include <gtest/gtest.h>

#include <string>
#include "core/install_folder.h"

namespace {

TEST(InstallFolder, DrivePartIsTheLowerCaseTextBeforeTheFirstBackslash) {
    struct Case {
        const wchar_t* folder;
        const wchar_t* drive;
        bool candidate;
    };
    const Case cases[] = {
        {L"D:\\Brivanta", L"d:", true},
        {L"d:\\a\\b\\", L"d:", true},
        {L"K:\\x", L"k:", true},
        {L"L:\\x", L"l:", false},
        {L"Z:\\tmp", L"z:", false},
        {L"Brivanta", L"", false},  // no backslash: no drive
        {L"\\\\server\\share", L"", false},
        {L"c:/x/y", L"", false},  // forward slashes do not separate here
        {L"", L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "folder #" << (&c - cases));
        EXPECT_EQ(core::DrivePart(c.folder), c.drive);
        EXPECT_EQ(core::IsDriveCandidate(core::DrivePart(c.folder)), c.candidate);
    }
}

// The configured folder is emptied and, after a failed installation,
// removed: nothing but a folder of its own below a drive root may take it.
TEST(InstallFolder, OnlyAFolderOfItsOwnBelowADriveRootIsAcceptable) {
    struct Case {
        const wchar_t* folder;
        bool acceptable;
    };
    const Case cases[] = {
        {L"D:\\Brivanta", true},
        {L"d:\\Brivanta 6\\", true},
        {L"c:\\Program Files\\Brivanta\\suite", true},
        {L"d:\\医疗\\Brivanta", true},
        {L"d:\\", false},  // a whole drive
        {L"d:", false},
        {L"d:\\\\", false},
        {L"d:Brivanta", false},  // relative to the drive's current folder
        {L"Brivanta", false},
        {L"\\Brivanta", false},
        {L"\\\\server\\share\\Brivanta", false},
        {L"d:\\x\\..", false},
        {L"d:\\x\\..\\", false},
        {L"d:\\.", false},
        {L"d:\\...", false},  // Windows drops trailing dots
        {L"d:\\x\\. ", false},
        {L"d:\\Brivanta.", false},
        {L"d:\\a\\\\b", false},
        {L"d:\\Bri\"vanta", false},  // would end the quoted command argument
        {L"d:\\%TEMP%\\Brivanta", false},  // the command interpreter expands it
        {L"d:\\a:b", false},
        {L"d:\\a*", false},
        {L"d:/Brivanta", false},
        {L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case #" << (&c - cases));
        EXPECT_EQ(core::IsAcceptableInstallFolder(c.folder), c.acceptable);
    }
}

TEST(InstallFolder, TrailingBackslashIsAddedOnce) {
    EXPECT_EQ(core::WithTrailingBackslash(L"d:\\Suite"), L"d:\\Suite\\");
    EXPECT_EQ(core::WithTrailingBackslash(L"d:\\Suite\\"), L"d:\\Suite\\");
    EXPECT_EQ(core::WithTrailingBackslash(L""), L"\\");
}

TEST(InstallFolder, OrdinaryUserOnVistaIsKeptOutOfTheDriveRootAndProgramFiles) {
    const std::wstring fallback = L"C:\\EMR\\Brivanta 5\\";
    struct Case {
        const wchar_t* install_dir;
        bool vista;
        bool admin;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"c:\\", true, false, fallback},
        {L"C:\\", true, false, fallback},
        {L"c:\\Program Files\\Brivanta\\", true, false, fallback},
        {L"c:\\PROGRAM FILES (x86)\\Brivanta\\", true, false, fallback},
        {L"d:\\program files\\Brivanta\\", true, false, fallback},  // any drive
        {L"c:\\Brivanta 5\\", true, false, L"c:\\Brivanta 5\\"},
        {L"c:\\Programs\\", true, false, L"c:\\Programs\\"},
        {L"d:\\", true, false, L"d:\\"},
        {L"c:\\Program Files\\Brivanta\\", true, true, L"c:\\Program Files\\Brivanta\\"},  // administrator
        {L"c:\\Program Files\\Brivanta\\", false, false, L"c:\\Program Files\\Brivanta\\"},  // before Vista
        {L"c:\\", false, true, L"c:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case #" << (&c - cases));
        EXPECT_EQ(core::RestrictedInstallFolder(c.install_dir, c.vista, c.admin), c.expected);
    }
}

}  // namespace
