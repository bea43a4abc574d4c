// The suite's temporary folders: where they are, which qualify for cleaning,
// and what each kind loses.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <string>
#include "framework/file.h"
#include "tests/win/support/scratch.h"
#include "tests/win/support/standin_suite.h"
#include "tests/win/support/unix_links.h"
#include "updater/system/temp_folders.h"

using testing_support::CScratchFolder;

namespace {

void CreateFileAt(const std::wstring& path) {
    // The folder is everything before the last backslash. For temp_ + L"others\\a\\b\\c.tmp" that
    // is ...\others\a\b, and SHCreateDirectoryExW makes every missing parent of it before the
    // one-byte file is written.
    const std::wstring folder = path.substr(0, path.rfind(L'\\'));
    ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    testing_support::WriteBytes(path, "x");
}

class TempFolders : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::UnregisterSuiteClass();
        suite_ = testing_support::InstallStandinSuite(scratch_ / L"Brivanta", "V:5,0,7,31");
        temp_ = suite_.program + L"\\med3_temp\\";
    }
    void TearDown() override { testing_support::UnregisterSuiteClass(); }

    CScratchFolder scratch_;
    testing_support::StandinSuite suite_;
    std::wstring temp_;
};

TEST_F(TempFolders, EachKindBelowTheRegisteredProgramFolderIsCreated) {
    const struct {
        int kind;
        const wchar_t* folder;
    } kinds[] = {{1, L"tempfile"},   {2, L"others"},       {3, L"zip"},       {4, L"tempfile2"},
                 {5, L"tempOpened"}, {6, L"tempSaved"},    {7, L"tempInserted"}, {8, L"tempImage"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        const std::wstring expected = temp_ + k.folder + L"\\";
        EXPECT_EQ(expected, TempFolderPath(k.kind));
        EXPECT_TRUE(fw::FolderExists(expected));
    }
    // Kind 9, past the eight listed, yields the bare program folder, without med3_temp and without
    // a trailing backslash.
    EXPECT_EQ(suite_.program, TempFolderPath(9));
}

TEST_F(TempFolders, SuiteNotRegisteredLooksBelowDriveC) {
    // With the registration gone, the path falls back to drive C. The folder is really created
    // there, so the test removes it at its end.
    testing_support::UnregisterSuiteClass();
    EXPECT_EQ(L"c:\\\\med3_temp\\tempfile\\", TempFolderPath(1));
    EXPECT_TRUE(fw::FolderExists(L"C:\\med3_temp\\tempfile"));
    EXPECT_EQ(1, CleanTempFolder(4));
    EXPECT_TRUE(fw::FolderExists(L"C:\\med3_temp\\tempfile2"));
    testing_support::RemoveTree(L"C:\\med3_temp");
}

TEST_F(TempFolders, AFolderWithAnExtraAttributeIsLeftAlone) {
    const std::wstring folder = TempFolderPath(1);
    CreateFileAt(folder + L"a.tmp");
    // The ASSERT_EQ proves the folder holds exactly directory plus hidden, so a 0 below comes from
    // that attribute and not from a failed setup.
    ASSERT_TRUE(::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
    ASSERT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN),
              ::GetFileAttributesW(folder.c_str()));

    EXPECT_EQ(0, CleanTempFolder(1));
    EXPECT_TRUE(fw::FileExists(folder + L"a.tmp"));
}

TEST_F(TempFolders, KindTwoLosesItsTreeOtherKindsOnlyTheirPlainFiles) {
    for (const wchar_t* file : {L"others\\x.tmp", L"others\\a\\b\\c.tmp", L"tempfile\\f.tmp", L"tempfile\\g.tmp",
                                L"tempfile\\sub\\h.tmp"})
        CreateFileAt(temp_ + file);

    EXPECT_EQ(1, CleanTempFolder(2));
    EXPECT_EQ(1, CleanTempFolder(1));

    // TempFolderPath created "others" again for the call; its content is gone.
    EXPECT_FALSE(fw::PathExists(temp_ + L"others\\x.tmp"));
    EXPECT_FALSE(fw::PathExists(temp_ + L"others\\a"));
    EXPECT_FALSE(fw::PathExists(temp_ + L"tempfile\\f.tmp"));
    EXPECT_FALSE(fw::PathExists(temp_ + L"tempfile\\g.tmp"));
    // Kind 1 removes only the files directly in its folder, so sub and the file in it remain.
    EXPECT_TRUE(fw::FileExists(temp_ + L"tempfile\\sub\\h.tmp"));
}

TEST_F(TempFolders, KindTwoFolderItselfIsRemoved) {
    CreateFileAt(temp_ + L"others\\a\\b\\c.tmp");
    // Given the folder with its trailing backslash, RemoveTempTree removes the folder itself as
    // well as its content.
    EXPECT_EQ(1, RemoveTempTree(temp_ + L"others\\"));
    EXPECT_FALSE(fw::PathExists(temp_ + L"others"));
}

TEST_F(TempFolders, AFolderThatDoesNotExistYetIsCreatedAndCounts) {
    ASSERT_FALSE(fw::PathExists(temp_ + L"tempOpened"));
    // A missing folder is created, and the call still counts it, returning 1.
    EXPECT_EQ(1, CleanTempFolder(5));
    EXPECT_TRUE(fw::FolderExists(temp_ + L"tempOpened"));
}

// Wine shows a Unix link to a folder as a folder with the reparse-point
// attribute, as Windows shows a junction.
TEST_F(TempFolders, TheTreeRemovalNeverDescendsIntoALink) {
    const std::wstring target = scratch_ / L"elsewhere";
    CreateFileAt(target + L"\\keep.tmp");
    CreateFileAt(temp_ + L"others\\x.tmp");
    // The link leads out of the temp tree, so kind 2's removal must delete x.tmp but leave
    // keep.tmp in the target.
    testing_support::MakeFolderLink(temp_ + L"others\\link", target);

    EXPECT_EQ(1, CleanTempFolder(2));

    EXPECT_TRUE(fw::FileExists(target + L"\\keep.tmp"));
    EXPECT_FALSE(fw::PathExists(temp_ + L"others\\x.tmp"));
}

TEST_F(TempFolders, ALinkedTempFolderIsLeftAloneWithEverythingBelowIt) {
    const std::wstring target = scratch_ / L"elsewhere";
    const wchar_t* const files[] = {L"others\\x.tmp", L"others\\a\\b.tmp", L"tempfile\\f.tmp",
                                    L"tempImage\\i.tmp"};
    for (const wchar_t* file : files) CreateFileAt(target + L"\\" + file);
    testing_support::RemoveTree(suite_.program + L"\\med3_temp");
    // med3_temp itself becomes a link to target, so every kind's folder is reached through the
    // link.
    testing_support::MakeFolderLink(suite_.program + L"\\med3_temp", target);

    // Each listed kind returns 0, and nothing below the link is cleaned.
    for (int kind : {1, 2, 4, 5, 6, 7, 8}) EXPECT_EQ(0, CleanTempFolder(kind)) << kind;

    for (const wchar_t* file : files) EXPECT_TRUE(fw::FileExists(target + L"\\" + file)) << file;
    EXPECT_FALSE(fw::PathExists(target + L"\\tempOpened"));  // nothing made through the link either
}

}  // namespace
