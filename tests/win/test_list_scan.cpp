// The digest of a file, and what the scan shows while it runs.
#include <gtest/gtest.h>

#include <windows.h>
#include <algorithm>
#include <string>
#include <vector>
#include "core/md5.h"
#include "framework/com.h"
#include "framework/file.h"
#include "framework/handle.h"
#include "tests/win/support/recording_display.h"
#include "tests/win/support/scratch.h"
#include "updater/app/update_checker.h"
#include "updater/lists/file_digests.h"
#include "updater/lists/file_md5.h"
#include "updater/lists/list_document.h"

using testing_support::CRecordingDisplay;
using testing_support::CScratchFolder;
using testing_support::WriteBytes;

namespace {

TEST(GetFileMD5, LargeFileMatchesTheDigestOfTheSameBytesInMemory) {
    CScratchFolder scratch;
    const std::wstring path = scratch / L"large.bin";
    // 50 MiB and a few bytes, so that neither the reader's block size nor
    // the one used here divides the length.
    const size_t total = 50u * 1024 * 1024 + 13;
    const size_t chunk_size = 1000;
    std::vector<uint8_t> chunk(chunk_size);
    uint32_t seed = 7;
    core::CCountChecksum expected;
    {
        fw::CFile file(path, fw::CFile::Mode::kCreate);
        for (size_t written = 0; written < total;) {
            size_t n = std::min(chunk_size, total - written);
            for (size_t i = 0; i < n; ++i) {
                seed = seed * 1664525u + 1013904223u;
                chunk[i] = static_cast<uint8_t>(seed >> 24);
            }
            expected.Update(chunk.data(), n);
            file.Write(chunk.data(), n);
            written += n;
        }
    }
    EXPECT_EQ(GetFileMD5(path), core::DigestText(expected.Final()));
}

TEST(GetFileMD5, SmallFilesAndSharing) {
    CScratchFolder scratch;
    WriteBytes(scratch / L"empty", "");
    EXPECT_EQ(GetFileMD5(scratch / L"empty"), L"D41D8CD98F00B204E9800998ECF8427E");
    WriteBytes(scratch / L"abc", "abc");
    // The checker's context serves file after file.
    core::CCountChecksum context;
    EXPECT_EQ(GetFileMD5(scratch / L"empty", context), L"D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(GetFileMD5(scratch / L"abc", context), L"900150983CD24FB0D6963F7D28E17F72");

    // Another process writing the file with read sharing does not stop it.
    const std::wstring abc = scratch / L"abc";
    fw::CHandle writer(::CreateFileW(abc.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer.IsValid());
    EXPECT_EQ(GetFileMD5(abc), L"900150983CD24FB0D6963F7D28E17F72");
    writer.Reset();

    fw::CHandle locker(::CreateFileW(abc.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(locker.IsValid());
    EXPECT_THROW(GetFileMD5(abc), fw::CFileError);
    EXPECT_THROW(GetFileMD5(scratch / L"missing"), fw::CFileError);
}

// Many files on several threads: each digest in its file's place, and the
// failure of the first file that cannot be read, whichever thread met it.
TEST(DigestFiles, GivesEachFilesDigestInOrderOrTheFirstFailure) {
    CScratchFolder scratch;
    std::vector<std::wstring> paths;
    std::vector<std::wstring> expected;
    for (int i = 0; i < 300; ++i) {
        paths.push_back(scratch / (L"f" + std::to_wstring(i)));
        const std::string bytes = testing_support::Pattern(100 + 997 * (i % 50), i);
        WriteBytes(paths.back(), bytes);
        expected.push_back(core::DigestText(core::Md5Of(bytes.data(), bytes.size())));
    }
    int last = 0;
    EXPECT_EQ(expected, DigestFiles(paths, [&last](int done) {
                  EXPECT_GT(done, last);
                  last = done;
              }));
    EXPECT_LE(last, 300);

    std::vector<std::wstring> with_gaps = paths;
    with_gaps[250] = scratch / L"missing";
    fw::CHandle locker(::CreateFileW(paths[170].c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(locker.IsValid());
    try {
        DigestFiles(with_gaps, [](int) {});
        ADD_FAILURE() << "no failure";
    } catch (const fw::CFileError& error) {
        EXPECT_EQ(paths[170], error.file_path);
    }
}

class ScanProgress : public ::testing::Test {
protected:
    void SetUp() override {
        for (const wchar_t* folder : {L"sub", L"sub\\deeper", L"Med3_Temp"})
            ::CreateDirectoryW((scratch / folder).c_str(), nullptr);
        for (const wchar_t* name : {L"a.txt", L"sub\\b.txt", L"sub\\deeper\\c.txt", L"Med3_Temp\\d.txt"})
            WriteBytes(scratch / name, "content");
        checker.client_list_doc = CreateListDocument();
        checker.client_root = CreateListElement(checker.client_list_doc.Get(), L"FileList_KESTRIX");
        AppendListChild(checker.client_list_doc.Get(), checker.client_root.Get());
        checker.display = &display;
    }

    std::vector<std::wstring> StatusTexts() const {
        std::vector<std::wstring> texts;
        for (const auto& w : display.row_writes) {
            EXPECT_EQ(w.list, DisplayList::kStatus);
            EXPECT_EQ(w.row, 4);
            texts.push_back(w.text);
        }
        return texts;
    }

    fw::CComApartment apartment{COINIT_APARTMENTTHREADED};
    CScratchFolder scratch;
    CRecordingDisplay display;
    CUpdateChecker checker;
};

TEST_F(ScanProgress, CountsEachListedFileOnTheDetailLine) {
    checker.ScanFolder(scratch.Path());
    EXPECT_EQ(checker.files_counter, 3);
    // Files are digested on several threads: the count rises, each figure
    // shown once, and ends at the number of files.
    const std::vector<std::wstring> all = {L"已经检查的文件数:1/2048", L"已经检查的文件数:2/2048",
                                           L"已经检查的文件数:3/2048"};
    const std::vector<std::wstring> texts = StatusTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(all.back(), texts.back());
    EXPECT_TRUE(std::includes(all.begin(), all.end(), texts.begin(), texts.end())) << texts.size();
    EXPECT_EQ(display.bar_positions, std::vector<int>(texts.size(), 5));
    EXPECT_EQ(NodeCount(FileElements(checker.client_list_doc.Get()).Get()), 3);
}

// The count goes on from where the caller left it, so the end of a scan of
// 3000 files is reached without making them.
TEST_F(ScanProgress, PastTheExpectedSizeTheCountAndBarKeepRising) {
    checker.files_counter = 2997;
    checker.ScanFolder(scratch.Path() + L"\\");
    EXPECT_EQ(checker.files_counter, 3000);
    EXPECT_EQ(display.Row(DisplayList::kStatus, 4), L"已经检查的文件数:3000/2048");
    EXPECT_EQ(display.Bar(), 34);
    EXPECT_EQ(display.bar_positions.front(), 5 + 2998 * 20 / 2048);
}

}  // namespace
