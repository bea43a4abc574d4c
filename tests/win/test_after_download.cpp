// The post-download step: a new installation gets the runtime and its server
// registration on this thread and timer 1; an installed suite gets the copy
// and runtime threads and timer 2.
#include <gtest/gtest.h>

#include <windows.h>
#include <string>
#include "core/paths.h"
#include "framework/file.h"
#include "framework/handle.h"
#include "tests/win/support/recording_display.h"
#include "tests/win/support/scratch.h"
#include "tests/win/support/unix_links.h"
#include "tests/win/support/standin_suite.h"
#include "updater/app/globals.h"
#include "updater/app/update_state.h"
#include "updater/lists/placement.h"
#include "updater/system/after_download.h"
#include "updater/system/registry_view.h"
#include "updater/system/stub_deployment.h"

using testing_support::CRecordingDisplay;
using testing_support::CScratchFolder;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

// TearDown deletes this uninstall key from the 32-bit registry view after every test, so no test
// sees another's entry.
const wchar_t kMarkerKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{86CE1746-9EFF-3C9C-8755-81EA8903AC34}";

// Returns the default value of the native server key, read in the view ClassRegistrationView picks
// for it, or an empty string when the key cannot be opened.
std::wstring NativeServerValue() {
    fw::CRegKey key;
    if (key.Open(HKEY_CLASSES_ROOT, kNativeServerKey, KEY_READ | ClassRegistrationView(kNativeServerKey)) !=
        ERROR_SUCCESS)
        return L"";
    wchar_t value[1024] = {};
    // The size given is one wchar_t short of the buffer, so a value stored without its terminator
    // still ends in the zeroed last element; a failed query leaves the buffer zeroed, which reads
    // as empty.
    DWORD size = sizeof(value) - sizeof(wchar_t);
    ::RegQueryValueExW(key.Get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    return value;
}

// Polls every 50 ms until the signal is non-zero or millis have passed, then checks once more;
// 30000 gives 600 polls.
bool WaitFor(const std::atomic<int>& signal, DWORD millis) {
    for (DWORD waited = 0; waited < millis; waited += 50) {
        if (signal.load() != 0) return true;
        ::Sleep(50);
    }
    return signal.load() != 0;
}

// Keeps, in write order, only the texts written to row 3 of the status list, which is where the
// tests expect the step's progress messages.
std::vector<std::wstring> StatusRow3(const CRecordingDisplay& display) {
    std::vector<std::wstring> texts;
    for (const auto& write : display.row_writes)
        if (write.list == DisplayList::kStatus && write.row == 3) texts.push_back(write.text);
    return texts;
}

class AfterDownloadTest : public ::testing::Test {
protected:
    // The globals outlive a test, so they are reset here; pointing the checker at the recording
    // display captures every row write and timer the step makes.
    void SetUp() override {
        testing_support::UnregisterSuiteClass();
        g_runtime_done = 0;
        g_copy_result = 0;
        state_.checker.display = &display_;
    }
    void TearDown() override {
        testing_support::UnregisterSuiteClass();
        ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kMarkerKey, KEY_WOW64_32KEY, 0);
    }

    // An installed suite V:5,0,7,30 and a download of V:5,0,7,31 in the work folder.
    testing_support::StandinSuite PrepareUpdate(int files_total) {
        // The installed suite reports version 30 and the download carries 31, so a successful copy
        // is seen by productinfo.txt changing.
        testing_support::StandinSuite suite =
            testing_support::InstallStandinSuite(scratch_ / L"Suite", "V:5,0,7,30");
        state_.suite_missing = 0;
        // install_dir ends in a backslash; the expectations below append file paths to it
        // directly.
        state_.install_dir = scratch_ / L"Work\\";
        state_.checker.files_total = files_total;
        ::CreateDirectoryW((scratch_ / L"Work").c_str(), nullptr);
        ::CreateDirectoryW((scratch_ / L"Work\\brivanta").c_str(), nullptr);
        WriteBytes(scratch_ / L"Work\\brivanta\\productinfo.txt", "V:5,0,7,31");
        // Indexing adds productinfo.txt's placement key to proven_files, which is what marks it as
        // a file the download proved.
        state_.proven_files[PlacementKey(scratch_ / L"Work\\brivanta\\productinfo.txt")];
        return suite;
    }

    CScratchFolder scratch_;
    CRecordingDisplay display_;
    CUpdateState state_;
};

TEST_F(AfterDownloadTest, NewInstallationInstallsRuntimeRegistersAndStartsTimer1) {
    // suite_missing set to 1 selects the new-installation branch.
    state_.suite_missing = 1;
    state_.install_dir = scratch_ / L"Brivanta\\";
    state_.temp_list_file = scratch_ / L"file_list.xml";
    WriteBytes(state_.temp_list_file, "<FileList/>");

    AfterDownload(state_);

    // Two status texts in order: one when the runtime install starts, one when it is done.
    EXPECT_EQ(std::vector<std::wstring>({L"安装所需的系统文件...", L"系统文件安装完毕!即将进行完整性分析..."}),
              StatusRow3(display_));
    EXPECT_EQ(1, g_runtime_done.load());
    // The registration names the server under the new install folder, quoted, with both flags.
    EXPECT_EQ(L"\"" + state_.install_dir + L"Program\\Zentor.exe\" -nodefault -nologo", NativeServerValue());
    // The temporary file list is deleted by the step.
    EXPECT_FALSE(fw::PathExists(state_.temp_list_file));
    ASSERT_EQ(1u, display_.timers_started.size());
    EXPECT_EQ(1u, display_.timers_started[0].first);
    // Timer 1 with a 1000 ms period.
    EXPECT_EQ(1000u, display_.timers_started[0].second);
}

TEST_F(AfterDownloadTest, InstalledSuiteStartsCopyAndRuntimeThreadsAndTimer2) {
    // One file in total, the proven productinfo.txt.
    testing_support::StandinSuite suite = PrepareUpdate(1);

    AfterDownload(state_);

    // suite_root is taken from the installed suite, lowercased.
    EXPECT_EQ(core::LowerAscii(suite.root), state_.suite_root);
    ASSERT_EQ(1u, display_.timers_started.size());
    EXPECT_EQ(2u, display_.timers_started[0].first);
    EXPECT_EQ(std::vector<std::wstring>({L"下载完毕,正在更新文件..."}), StatusRow3(display_));
    // The copy and runtime run on the helper thread, so the test waits on the globals they set;
    // the runtime gets the longer limit.
    ASSERT_TRUE(state_.helper_thread.IsStarted());
    ASSERT_TRUE(WaitFor(g_copy_result, 30000));
    ASSERT_TRUE(WaitFor(g_runtime_done, 60000));
    EXPECT_EQ(1, g_copy_result.load());
    EXPECT_EQ("V:5,0,7,31", ReadBytes(suite.root + L"\\productinfo.txt"));
    // Row 4 of the status list is left empty.
    EXPECT_EQ(L"", display_.Row(DisplayList::kStatus, 4));
}

// The copy places what the download brought and proved, nothing else that
// lies in the work folder: not a file dropped there, not a folder link.
TEST_F(AfterDownloadTest, OnlyTheDownloadsProvenFilesArePlaced) {
    testing_support::StandinSuite suite = PrepareUpdate(1);
    ::CreateDirectoryW((scratch_ / L"Work\\brivanta\\program").c_str(), nullptr);
    // This file lies in the work folder but was never proven, so it must not replace the suite's
    // copy.
    WriteBytes(scratch_ / L"Work\\brivanta\\program\\Orbinet.dll", "dropped by someone");
    ::CreateDirectoryW((scratch_ / L"Elsewhere").c_str(), nullptr);
    WriteBytes(scratch_ / L"Elsewhere\\linked.dll", "through a link");
    // The link points outside the work folder; marking a file behind it as proven checks that
    // placing does not follow the link.
    testing_support::MakeFolderLink(scratch_ / L"Work\\brivanta\\linked", scratch_ / L"Elsewhere");
    state_.proven_files[PlacementKey(scratch_ / L"Work\\brivanta\\linked\\linked.dll")];
    // Read before the step, to show afterwards that the suite's library was not overwritten.
    const std::string library = ReadBytes(suite.program + L"\\Orbinet.dll");

    AfterDownload(state_);

    ASSERT_TRUE(WaitFor(g_copy_result, 30000));
    ASSERT_TRUE(WaitFor(g_runtime_done, 60000));
    EXPECT_EQ(1, g_copy_result.load());
    EXPECT_EQ("V:5,0,7,31", ReadBytes(suite.root + L"\\productinfo.txt"));
    EXPECT_EQ(library, ReadBytes(suite.program + L"\\Orbinet.dll"));
    // No folder of the link's name is made in the suite.
    EXPECT_FALSE(fw::PathExists(suite.root + L"\\linked"));
}

}  // namespace
