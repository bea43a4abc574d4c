// The copy of a downloaded tree onto the suite, with its progress, and the
// folder and drive helpers.
#include <gtest/gtest.h>

#include <windows.h>
#include <stdexcept>
#include <string>
#include "framework/file.h"
#include "framework/text.h"
#include "tests/win/support/recording_display.h"
#include "tests/win/support/scratch.h"
#include "updater/app/update_checker.h"
#include "updater/lists/file_system.h"

using testing_support::CRecordingDisplay;
using testing_support::CScratchFolder;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

// n files, spread over the source folder and two levels below it.
void MakeTree(const std::wstring& source, int n) {
    ::CreateDirectoryW(source.c_str(), nullptr);
    ::CreateDirectoryW((source + L"\\program").c_str(), nullptr);
    ::CreateDirectoryW((source + L"\\program\\lib").c_str(), nullptr);
    // Files are dealt out by i % 3 over the three levels. For example, File4.dll goes to \program
    // and File5.dll to \program\lib.
    const wchar_t* folders[] = {L"", L"\\program", L"\\program\\lib"};
    for (int i = 0; i < n; ++i)
        WriteBytes(source + folders[i % 3] + fw::Format(L"\\File%d.dll", i), "new content " + std::to_string(i));
}

// files is how many files the tree holds, while listed goes into files_total. The rest are the
// expected first and last status texts, the copied and remaining transfer rows, and the first and
// last bar positions.
struct CopyCase {
    const char* name;
    int files, listed;
    std::wstring first_detail, last_detail, copied, remaining;
    int first_bar, last_bar;
};

class CopyFolderProgress : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyFolderProgress, ShowsCountsAgainstTheListedFiles) {
    const CopyCase& c = GetParam();
    CScratchFolder scratch;
    const std::wstring source = scratch / L"E198EAB7\\brivanta";
    ::CreateDirectoryW((scratch / L"E198EAB7").c_str(), nullptr);
    MakeTree(source, c.files);
    const std::wstring suite = scratch / L"suite";
    ::CreateDirectoryW(suite.c_str(), nullptr);
    ::CreateDirectoryW((suite + L"\\program").c_str(), nullptr);
    // MakeTree also puts File1.dll in \program (1 % 3 is 1), so this stale copy must be
    // overwritten by the copy.
    WriteBytes(suite + L"\\program\\File1.dll", "old content");

    CRecordingDisplay display;
    CUpdateChecker checker;
    checker.display = &display;
    // The percent is copied against listed, so 1 of 10 gives 10 % and 12 of 10 gives 120 %. The
    // remaining row is listed minus copied, which goes negative (-2) when there are more files
    // than listed.
    checker.files_total = c.listed;
    // As the copy thread calls it: the work folder ends with a backslash.
    EXPECT_EQ(checker.CopyFolder(source + L"\\", suite), 1);

    EXPECT_EQ(checker.files_counter, c.files);
    EXPECT_EQ(display.row_writes.front().text, c.first_detail);
    EXPECT_EQ(display.Row(DisplayList::kStatus, 4), c.last_detail);
    EXPECT_EQ(display.Row(DisplayList::kTransfer, 1), c.copied);
    EXPECT_EQ(display.Row(DisplayList::kTransfer, 2), c.remaining);
    // The expected bar values fit 55 + 25 × copied / listed, truncated: 1/10 gives 57, 10/10 gives
    // 80 and 12/10 gives 85.
    EXPECT_EQ(display.bar_positions.front(), c.first_bar);
    EXPECT_EQ(display.Bar(), c.last_bar);
    // One bar position is recorded per copied file, and the bar is not moved at any other time.
    EXPECT_EQ(display.bar_positions.size(), static_cast<size_t>(c.files));
    for (int i = 0; i < c.files; ++i) {
        const wchar_t* folders[] = {L"", L"\\program", L"\\program\\lib"};
        EXPECT_EQ(ReadBytes(suite + folders[i % 3] + fw::Format(L"\\File%d.dll", i)), "new content " + std::to_string(i));
    }
}

// The name generator turns each case's name field into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Trees, CopyFolderProgress,
    ::testing::Values(CopyCase{"AsListed", 10, 10, L"更新文件完成 10 %", L"更新文件完成 100 %", L"10", L"0", 57, 80},
                      CopyCase{"MoreThanListed", 12, 10, L"更新文件完成 10 %", L"更新文件完成 120 %", L"12", L"-2", 57, 85}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CopyFolder, EmptySourceCreatesTheDestinationOnly) {
    CScratchFolder scratch;
    ::CreateDirectoryW((scratch / L"source").c_str(), nullptr);
    CRecordingDisplay display;
    CUpdateChecker checker;
    checker.display = &display;
    checker.files_total = 5;
    // An empty source still returns 1 and makes the destination. Since no file is copied, neither
    // a row nor the bar is written.
    EXPECT_EQ(checker.CopyFolder(scratch / L"source", scratch / L"destination"), 1);
    EXPECT_TRUE(fw::FolderExists(scratch / L"destination"));
    EXPECT_EQ(checker.files_counter, 0);
    EXPECT_TRUE(display.row_writes.empty());
    EXPECT_TRUE(display.bar_positions.empty());
}

TEST(CopyFolder, WithoutAListedCountCopiesWithoutProgress) {
    CScratchFolder scratch;
    MakeTree(scratch / L"source", 4);
    CRecordingDisplay display;
    CUpdateChecker checker;
    checker.display = &display;
    // With files_total never set, every file is still copied and counted, but no progress is
    // shown.
    EXPECT_EQ(checker.CopyFolder(scratch / L"source", scratch / L"destination"), 1);
    EXPECT_EQ(checker.files_counter, 4);
    EXPECT_EQ(ReadBytes(scratch / L"destination\\program\\lib\\File2.dll"), "new content 2");
    EXPECT_TRUE(display.row_writes.empty());
    EXPECT_TRUE(display.bar_positions.empty());
}

// A file held open by another process is skipped, the copy goes on, and the
// result tells that the suite is not wholly replaced, also from a sub-folder.
TEST(CopyFolder, AFileThatCannotBeReplacedIsSkippedAndReported) {
    // The held file is tried once at the top level and once in a sub-folder, each in a fresh
    // scratch folder.
    for (const wchar_t* held_name : {L"File0.dll", L"program\\File1.dll"}) {
        CScratchFolder scratch;
        MakeTree(scratch / L"source", 3);
        ::CreateDirectoryW((scratch / L"destination").c_str(), nullptr);
        ::CreateDirectoryW((scratch / L"destination\\program").c_str(), nullptr);
        const std::wstring held = scratch / L"destination" + L"\\" + held_name;
        WriteBytes(held, "held");
        // Share mode 0 gives no sharing, so the copy cannot open or replace this file while holder
        // is open.
        fw::CHandle holder(::CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder.IsValid());
        CUpdateChecker checker;
        checker.files_total = 3;
        // A result of 2 means the copy finished but skipped a file. The skipped file still counts
        // in files_counter, which reaches 3.
        EXPECT_EQ(checker.CopyFolder(scratch / L"source", scratch / L"destination"), 2);
        holder.Reset();
        EXPECT_EQ(checker.files_counter, 3);
        EXPECT_EQ(ReadBytes(held), "held");
        // A held name starting with 'F' is the top-level File0.dll. The check then reads the
        // other, unheld file to show that copying went on past the skip.
        const bool top_held = held_name[0] == L'F';
        EXPECT_EQ(ReadBytes(scratch / (top_held ? L"destination\\program\\File1.dll" : L"destination\\File0.dll")),
                  top_held ? "new content 1" : "new content 0");
    }
}

TEST(CreateFolderPath, CreatesEveryLevelAndReportsTheDeepest) {
    CScratchFolder scratch;
    EXPECT_EQ(CreateFolderPath(scratch / L"x\\y\\z"), 1);
    EXPECT_TRUE(fw::FolderExists(scratch / L"x\\y\\z"));
    // A return of 1 means the deepest level was created, and 0 means it already existed or could
    // not be made. A trailing backslash on an existing path still gives 0, while a new leaf such
    // as w gives 1.
    EXPECT_EQ(CreateFolderPath(scratch / L"x\\y\\z\\"), 0);
    EXPECT_EQ(CreateFolderPath(scratch / L"x\\y\\w\\"), 1);
    EXPECT_EQ(CreateFolderPath(scratch / L"x"), 0);
    // A list's Path may separate with slashes.
    EXPECT_EQ(CreateFolderPath(scratch / L"s/t/u"), 1);
    EXPECT_TRUE(fw::FolderExists(scratch / L"s\\t\\u"));
    // A file in the way: the folder cannot be made.
    WriteBytes(scratch / L"file", "");
    EXPECT_EQ(CreateFolderPath(scratch / L"file\\sub"), 0);
    // An empty path is rejected by throwing, not by returning 0.
    EXPECT_THROW(CreateFolderPath(L""), std::invalid_argument);
}

TEST(CheckDriveSpace, OneWhenTheDriveCanBeQueried) {
    CScratchFolder scratch;
    EXPECT_EQ(CheckDriveSpace(L"C:\\", 0), 1);
    EXPECT_EQ(CheckDriveSpace(scratch.Path(), 1), 1);
    // The bench is expected to have no Q: drive, and a drive that cannot be queried gives 0
    // whatever space is asked for.
    EXPECT_EQ(CheckDriveSpace(L"Q:\\", 1), 0);
}

}  // namespace
