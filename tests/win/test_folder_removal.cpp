// Recursive folder removal: as far as it goes, and never through a link.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <string>
#include "framework/file.h"
#include "framework/handle.h"
#include "tests/win/support/scratch.h"
#include "tests/win/support/unix_links.h"
#include "updater/system/folder_removal.h"

using testing_support::CScratchFolder;

namespace {

void CreateFileAt(const std::wstring& path) {
    const std::wstring folder = path.substr(0, path.rfind(L'\\'));
    ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    testing_support::WriteBytes(path, "x");
}

TEST(FolderRemoval, RemovesAWholeTree) {
    CScratchFolder scratch;
    const std::wstring tree = scratch / L"tree";
    for (const wchar_t* file : {L"a.txt", L"sub\\b.txt", L"sub\\deeper\\c.txt", L"sub\\名字.txt"})
        CreateFileAt(tree + L"\\" + file);
    ::CreateDirectoryW((tree + L"\\empty").c_str(), nullptr);

    EXPECT_TRUE(RemoveFolderTree(tree));
    EXPECT_FALSE(fw::PathExists(tree));
    EXPECT_FALSE(RemoveFolderTree(scratch / L"missing"));
}

// What the program removes it made itself: a read-only file or folder goes
// (as `rd /s` removes it); a file held open without delete sharing, as a
// virus scanner holds one, stays with the folders above it.
TEST(FolderRemoval, ReadOnlyGoesAFileInUseStaysWithTheFoldersAboveIt) {
    CScratchFolder scratch;
    const std::wstring tree = scratch / L"tree";
    for (const wchar_t* file : {L"top.txt", L"keep\\held.txt", L"keep\\other.txt", L"gone\\read-only.txt"})
        CreateFileAt(tree + L"\\" + file);
    ::CreateDirectoryW((tree + L"\\empty").c_str(), nullptr);
    ASSERT_TRUE(::SetFileAttributesW((tree + L"\\gone\\read-only.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(::SetFileAttributesW((tree + L"\\gone").c_str(), FILE_ATTRIBUTE_READONLY));
    const std::wstring held = tree + L"\\keep\\held.txt";
    fw::CHandle holder(::CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder.IsValid());

    EXPECT_FALSE(RemoveFolderTree(tree));

    EXPECT_TRUE(fw::FileExists(held));
    EXPECT_TRUE(fw::FolderExists(tree + L"\\keep"));
    for (const wchar_t* gone : {L"top.txt", L"keep\\other.txt", L"gone", L"empty"})
        EXPECT_FALSE(fw::PathExists(tree + L"\\" + gone)) << gone;
}

// Wine shows a Unix link to a folder as a folder with the reparse-point
// attribute, as Windows shows a junction. Wine cannot delete such a link
// (Windows removes it with the folder call), so the link itself may stay;
// what counts is that nothing of its target is touched.
TEST(FolderRemoval, NeverDescendsIntoALinkedFolder) {
    CScratchFolder scratch;
    const std::wstring target = scratch / L"target";
    CreateFileAt(target + L"\\keep.txt");
    CreateFileAt(target + L"\\inner\\keep.txt");
    const std::wstring tree = scratch / L"tree";
    CreateFileAt(tree + L"\\sub\\x.txt");
    testing_support::MakeFolderLink(tree + L"\\sub\\link", target);
    testing_support::MakeFolderLink(scratch / L"top-link", target);

    RemoveFolderTree(tree);
    RemoveFolderTree(scratch / L"top-link");

    EXPECT_TRUE(fw::FileExists(target + L"\\keep.txt"));
    EXPECT_TRUE(fw::FileExists(target + L"\\inner\\keep.txt"));
    EXPECT_FALSE(fw::PathExists(tree + L"\\sub\\x.txt"));
}

}  // namespace
