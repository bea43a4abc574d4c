// The update-list retrieval against server trees made by the publishing tool
// and served by the test HTTP server: what stays to be downloaded, the
// package-list size rule, unreachable and error-page lists, and the wait for
// the browser mutex held by another process.
#include <gtest/gtest.h>

#include <windows.h>
#include <string>
#include <vector>
#include "framework/com.h"
#include "framework/file.h"
#include "framework/handle.h"
#include "framework/thread.h"
#include "tests/win/support/published_tree.h"
#include "tests/win/support/recording_display.h"
#include "tests/win/support/scratch.h"
#include "tests/win/support/standin_suite.h"
#include "tests/win/support/test_server.h"
#include "updater/app/globals.h"
#include "updater/app/update_state.h"
#include "updater/lists/list_document.h"
#include "updater/net/retrieve_update_list.h"
#include "updater/net/version_file.h"
#include "updater/system/temp_folders.h"

using testing_support::CRecordingDisplay;
using testing_support::CScratchFolder;
using testing_support::CTestServer;
using testing_support::ListPaths;
using testing_support::PublishRelease;
using testing_support::ReadBytes;
using testing_support::ServerRule;
using testing_support::StandinSuite;
using testing_support::WriteBytes;

namespace {

// The installed and published version texts differ only in the last field (30 against 31). A run
// that rewrites the suite's productinfo.txt therefore shows up as a change of version text.
const std::string kInstalledVersion = "V:5,0,7,30";
const std::wstring kServerVersion = L"V:5,0,7,31";

// Any attributes at all count as present, so this is true for folders as well as files. It is
// false whenever GetFileAttributesW fails, not only when the path is missing.
bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Every file below from, copied below to, except the version text.
void CopyRelease(const std::wstring& from, const std::wstring& to) {
    ::CreateDirectoryW(to.c_str(), nullptr);
    fw::CFileFind find;
    for (bool more = find.FindFile(from + L"\\*"); more; more = find.FindNextFile()) {
        // Dot entries are skipped so the recursion never walks back into the folder or its parent.
        // productinfo.txt is skipped at every depth, not only at the top.
        if (find.IsDots() || find.FileName() == L"productinfo.txt") continue;
        if (find.IsDirectory())
            CopyRelease(from + L"\\" + find.FileName(), to + L"\\" + find.FileName());
        else
            ::CopyFileW((from + L"\\" + find.FileName()).c_str(), (to + L"\\" + find.FileName()).c_str(), FALSE);
    }
}

// Each test gets a fresh server, scratch folder, display and state. SetUp points the state at that
// server and gives the checker both list documents.
class RetrieveTest : public ::testing::Test {
protected:
    void SetUp() override {
        state.server_url = server.Url();
        state.checker.display = &display;
        state.checker.server_list_doc = CreateListDocument();
        state.checker.client_list_doc = CreateListDocument();
        // g_list_state is process-wide, so each run first marks it running; a later kListFinished
        // check then proves this run set it.
        g_list_state.store(kListRunning);
        ::DeleteFileW((TempFolder() + L"file_list.xml").c_str());
    }
    void TearDown() override { testing_support::UnregisterSuiteClass(); }

    // The stand-in suite installed, and its files published as the server's
    // release, with the changes given applied to the release.
    void InstallAndPublish(const std::vector<std::pair<std::wstring, std::string>>& changes) {
        // The changes are written into the copy after it is taken and before publishing. The
        // installed suite keeps the old bytes, so each changed path differs between client and
        // server.
        suite = testing_support::InstallStandinSuite(scratch / L"Suite", kInstalledVersion);
        CopyRelease(suite.root, scratch / L"Release");
        for (const auto& change : changes) WriteBytes(scratch / (L"Release\\" + change.first), change.second);
        // A failing ASSERT here returns only from this helper. The calling test goes on unless it
        // checks for a fatal failure.
        ASSERT_EQ(0, PublishRelease(scratch / L"Release", server.Root(), kServerVersion));
    }

    std::wstring ServedList(const wchar_t* name) { return server.Root() + L"\\software\\" + name; }

    // Members are built in declaration order and destroyed in reverse. The COM apartment therefore
    // exists before, and outlives, the server, display and state.
    fw::CComApartment apartment{COINIT_APARTMENTTHREADED};
    CTestServer server;
    CScratchFolder scratch;
    CRecordingDisplay display;
    CUpdateState state;
    StandinSuite suite;
};

TEST_F(RetrieveTest, InstalledSuiteWhoseFilesAllMatchRefreshesItsVersionText) {
    InstallAndPublish({});
    // The suite's temporary files go before the scan, its packages stay.
    const std::wstring temp_file = TempFolderPath(1) + L"old.tmp";
    const std::wstring package = TempFolderPath(3) + L"keep.zip";
    WriteBytes(temp_file, "temporary");
    WriteBytes(package, "package");
    // A return of 0 with download_needed 0 means no file differed.
    EXPECT_EQ(0u, RetrieveUpdateList(&state));
    EXPECT_EQ(0, state.download_needed);
    EXPECT_EQ(kListFinished, g_list_state.load());
    // The URLs are pinned with the doubled slashes exactly as the code builds them.
    EXPECT_EQ(server.Url() + L"//software//FileList_Core.xml", state.list_url);
    EXPECT_EQ(server.Url() + L"//software//FileList_All_Zip.xml", state.zip_list_url);
    EXPECT_EQ(TempFolder() + L"file_list.xml", state.temp_list_file);
    // When every file matches, the server's version text is copied over the installed one.
    EXPECT_EQ(ReadBytes(server.Root() + L"\\software\\Brivanta\\productinfo.txt"),
              ReadBytes(suite.root + L"\\productinfo.txt"));
    EXPECT_FALSE(Exists(TempFolder() + L"FileListClient_All.xml"));
    EXPECT_EQ(0, state.big_list_flag);
    EXPECT_TRUE(display.messages.empty());
    // The temporary file is gone and the package stays, per the comment above.
    EXPECT_FALSE(Exists(temp_file));
    EXPECT_TRUE(Exists(package));
}

// A server republished after the check: its newer text names files that
// were never compared, so the suite records the text its check read.
TEST_F(RetrieveTest, AllMatchingRecordsTheVersionTextThatTheCheckRead) {
    InstallAndPublish({});
    // The preset text stands for what the version check read. The served file is then rewritten,
    // so only the preset can reach the suite if the check's reading is used.
    state.checker.server_text_bytes = "V:5,0,7,31 as checked";
    WriteBytes(server.Root() + L"\\software\\Brivanta\\productinfo.txt", "V:5,0,7,32 published meanwhile");
    EXPECT_EQ(0u, RetrieveUpdateList(&state));
    EXPECT_EQ(0, state.download_needed);
    EXPECT_EQ("V:5,0,7,31 as checked", ReadBytes(suite.root + L"\\productinfo.txt"));
}

TEST_F(RetrieveTest, InstalledSuiteKeepsOnlyTheChangedFilesInDocumentOrder) {
    InstallAndPublish({{L"program\\swiftboot.exe", "a newer quick start"},
                       {L"program\\Orbinet.dll", "a newer control"},
                       {L"program\\added.dat", "a file the suite never had"}});
    // Two replaced files and one new file give a return of 1 and a list holding just those three.
    EXPECT_EQ(1u, RetrieveUpdateList(&state));
    EXPECT_EQ(1, state.download_needed);
    EXPECT_EQ(kListFinished, g_list_state.load());

    std::vector<std::wstring> expected;
    // The expected order is taken from the served core list itself, so the test does not hard-code
    // where the three paths fall.
    for (const auto& path : ListPaths(ServedList(L"FileList_Core.xml")))
        if (path == L"Brivanta\\program\\swiftboot.exe" || path == L"Brivanta\\program\\Orbinet.dll" ||
            path == L"Brivanta\\program\\added.dat")
            expected.push_back(path);
    // Without this, a core list lacking one of the paths would be compared against a shorter
    // expectation.
    ASSERT_EQ(3u, expected.size());
    EXPECT_EQ(expected, ListPaths(state.temp_list_file));
    // The installed version stays until the files are in place.
    EXPECT_EQ(kInstalledVersion, ReadBytes(suite.root + L"\\productinfo.txt"));
    EXPECT_FALSE(Exists(TempFolder() + L"FileListClient_All.xml"));
}

// A valid list padded with a comment to exactly the given size.
std::string ListOfSize(size_t size) {
    // The prefix is 74 characters and the tail 18. ListOfSize(200) appends 108 'x' characters,
    // giving exactly 200. The padding holds no "--", so the comment stays valid XML. A size below
    // 92 would wrap the size_t subtraction.
    std::string xml = "<FileList_All><File Path=\"BrivantaAll\\a.dll.zip\" MD5=\"00\" Length=\"1\"/><!--";
    const std::string tail = "--></FileList_All>";
    xml.append(size - xml.size() - tail.size(), 'x');
    return xml + tail;
}

TEST_F(RetrieveTest, PackageListSizeDecidesPackageModeAndANewInstallationsList) {
    const std::string all_list = "<FileList_All><File Path=\"Brivanta\\a.dll\" MD5=\"00\" Length=\"1\"/></FileList_All>";
    struct {
        size_t size;
        int big_list_flag;
        size_t main_list_requests;
    } cases[] = {{102400, 0, 1}, {102401, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string zip_list = ListOfSize(c.size);
        server.PutFile(L"software/FileList_All_Zip.xml", zip_list);
        server.PutFile(L"software/FileList_All.xml", all_list);
        // Requests accumulate across iterations on the same server, so only the difference from
        // this count is checked.
        const size_t before = server.RequestsFor(L"/software/FileList_All.xml").size();
        CUpdateState fresh;
        fresh.server_url = server.Url();
        // suite_missing takes the new-installation path, whose list URL is FileList_All.xml rather
        // than FileList_Core.xml.
        fresh.suite_missing = 1;
        fresh.checker.display = &display;
        g_list_state.store(kListRunning);

        EXPECT_EQ(1u, RetrieveUpdateList(&fresh));
        EXPECT_EQ(c.big_list_flag, fresh.big_list_flag);
        EXPECT_EQ(1, fresh.download_needed);
        EXPECT_EQ(kListFinished, g_list_state.load());
        EXPECT_EQ(server.Url() + L"//software//FileList_All.xml", fresh.list_url);
        EXPECT_EQ(c.main_list_requests, server.RequestsFor(L"/software/FileList_All.xml").size() - before);
        EXPECT_EQ(c.big_list_flag ? zip_list : all_list, ReadBytes(fresh.temp_list_file));
    }
}

TEST_F(RetrieveTest, UnreachableMainListEndsAsUpToDateWithAnOptionalMessage) {
    server.PutFile(L"software/FileList_All_Zip.xml", ListOfSize(200));
    server.SetRule(L"/software/FileList_Core.xml", ServerRule::Status(404));
    // With need_warning 1 the unreachable list is silent. With 3 it shows one MB_OK message with
    // the texts checked below.
    for (int need_warning : {1, 3}) {
        SCOPED_TRACE(need_warning);
        // A display per iteration keeps the first pass's messages out of the second pass's count.
        CRecordingDisplay seen;
        CUpdateState fresh;
        fresh.server_url = server.Url();
        fresh.need_warning = need_warning;
        fresh.checker.display = &seen;
        g_list_state.store(kListRunning);

        // A 404 on the main list ends with 0, the same as up to date.
        EXPECT_EQ(0u, RetrieveUpdateList(&fresh));
        EXPECT_EQ(0, fresh.download_needed);
        EXPECT_EQ(kListFinished, g_list_state.load());
        if (need_warning == 1) {
            EXPECT_TRUE(seen.messages.empty());
        } else {
            ASSERT_EQ(1u, seen.messages.size());
            EXPECT_EQ(L"获取自动升级服务器地址失败!", seen.messages[0].text);
            EXPECT_EQ(L"自动升级", seen.messages[0].caption);
            EXPECT_EQ(static_cast<unsigned>(MB_OK), seen.messages[0].type);
        }
    }
}

TEST_F(RetrieveTest, ErrorPageAsTheMainList) {
    InstallAndPublish({{L"program\\Orbinet.dll", "a newer control"}});
    const std::string page = "<html><body>No such list here</body></html>";
    // Only a body is set, so both main lists answer with the page under the rule's default status.
    ServerRule rule;
    rule.body = page;
    server.SetRule(L"/software/FileList_Core.xml", rule);
    server.SetRule(L"/software/FileList_All.xml", rule);

    // An installed suite cannot compare with the page: the run ends as for a
    // list that could not be fetched, and the installed version text stays,
    // so that the next run tries again.
    const std::string installed = ReadBytes(suite.root + L"\\productinfo.txt");
    EXPECT_EQ(0u, RetrieveUpdateList(&state));
    EXPECT_EQ(kListFinished, g_list_state.load());
    EXPECT_EQ(installed, ReadBytes(suite.root + L"\\productinfo.txt"));
    // This proves the versions really differ, so an unchanged installed text is meaningful.
    EXPECT_NE(installed, ReadBytes(server.Root() + L"\\software\\Brivanta\\productinfo.txt"));

    // A new installation takes the page as its list; the download phase
    // rejects it.
    CUpdateState fresh;
    fresh.server_url = server.Url();
    fresh.suite_missing = 1;
    fresh.checker.display = &display;
    g_list_state.store(kListRunning);
    EXPECT_EQ(1u, RetrieveUpdateList(&fresh));
    // The page is stored byte for byte as the new installation's list.
    EXPECT_EQ(page, ReadBytes(fresh.temp_list_file));
}

// The other process of the next test: it holds the browser mutex from the
// moment it signals "held" until the test signals "release".
const wchar_t kHolderSwitch[] = L"PELLWICK_TEST_HOLD_BROWSER_MUTEX";
// The parent and the child meet through these named events. The parent creates them; the child
// only opens them.
const wchar_t kHeldEvent[] = L"pellwick-test-browser-mutex-held";
const wchar_t kReleaseEvent[] = L"pellwick-test-browser-mutex-release";

TEST(BrowserMutexHolder, HoldsWhileAnotherProcessWaits) {
    wchar_t value[8] = {};
    // GetEnvironmentVariableW returns 0 when the variable is unset. In an ordinary run this test
    // is skipped, and it runs only in the child started below.
    if (::GetEnvironmentVariableW(kHolderSwitch, value, 8) == 0) GTEST_SKIP() << "runs only as the holder process";
    fw::CHandle mutex(::CreateMutexW(nullptr, FALSE, kBrowserMutexName));
    // The mutex is created unowned and then taken by waiting, for up to 10 seconds.
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(mutex.Get(), 10000));
    fw::CHandle held(::OpenEventW(EVENT_MODIFY_STATE, FALSE, kHeldEvent));
    fw::CHandle release(::OpenEventW(SYNCHRONIZE, FALSE, kReleaseEvent));
    // OpenEventW fails if the parent has not created the events, for example when the variable is
    // set by hand.
    ASSERT_TRUE(held.IsValid() && release.IsValid());
    ::SetEvent(held.Get());
    ::WaitForSingleObject(release.Get(), 60000);
    ::ReleaseMutex(mutex.Get());
}

TEST_F(RetrieveTest, WaitsWhileAnotherProcessHoldsTheBrowserMutex) {
    InstallAndPublish({{L"program\\Orbinet.dll", "a newer control"}});
    // Both events are manual-reset and unsignalled, and they are created before the child starts,
    // so the child's OpenEventW finds them.
    fw::CHandle held(::CreateEventW(nullptr, TRUE, FALSE, kHeldEvent));
    fw::CHandle release(::CreateEventW(nullptr, TRUE, FALSE, kReleaseEvent));

    wchar_t module[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(module) + L"\" --gtest_filter=BrowserMutexHolder.*";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ::SetEnvironmentVariableW(kHolderSwitch, L"1");
    // With a null environment the child inherits this process's variables, including the switch
    // set just before. Clearing the switch afterwards keeps this process's own holder test
    // skipped.
    ASSERT_TRUE(::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    ::SetEnvironmentVariableW(kHolderSwitch, nullptr);
    fw::CHandle holder(info.hProcess);
    fw::CHandle holder_thread(info.hThread);
    // Retrieval starts only once the child holds the mutex.
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(held.Get(), 30000));

    const size_t core_requests = server.RequestsFor(L"/software/FileList_Core.xml").size();
    fw::CWorkerThread retrieval;
    ASSERT_TRUE(retrieval.Start(RetrieveUpdateList, &state));
    // A timeout after two seconds means the retrieval is still blocked and has not finished.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), retrieval.Wait(2000));
    EXPECT_EQ(kListRunning, g_list_state.load());
    // The lists were fetched; the scan waits for the mutex.
    EXPECT_EQ(core_requests + 1, server.RequestsFor(L"/software/FileList_Core.xml").size());
    // The status row at index 4 stays empty while the scan waits.
    EXPECT_EQ(L"", display.Row(DisplayList::kStatus, 4));

    ::SetEvent(release.Get());
    // After the release the retrieval must finish, and only the changed control remains in the
    // list.
    ASSERT_EQ(WAIT_OBJECT_0, retrieval.Wait(60000));
    EXPECT_EQ(kListFinished, g_list_state.load());
    EXPECT_EQ(1, state.download_needed);
    EXPECT_EQ(std::vector<std::wstring>{L"Brivanta\\program\\Orbinet.dll"}, ListPaths(state.temp_list_file));
    ::WaitForSingleObject(holder.Get(), 30000);
}

}  // namespace
