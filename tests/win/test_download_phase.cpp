// The download phase and its workers against a server tree made by the
// publishing tool: plain files and ZIP packages, one worker and five, for an
// installed suite and a new installation, and the ways an entry fails.
#include <gtest/gtest.h>

#include <windows.h>
#include <atomic>
#include <map>
#include <string>
#include <vector>
#include "core/md5.h"
#include "framework/com.h"
#include "framework/file.h"
#include "framework/text.h"
#include "tests/win/support/published_tree.h"
#include "tests/win/support/recording_display.h"
#include "tests/win/support/scratch.h"
#include "tests/win/support/test_server.h"
#include "tests/win/support/unix_links.h"
#include "updater/app/update_state.h"
#include "updater/lists/list_document.h"
#include "updater/net/download_phase.h"
#include "updater/system/private_folder.h"
#include "zip.h"
#include "iowin32.h"  // needs zip.h's declarations first

using testing_support::CRecordingDisplay;
using testing_support::CScratchFolder;
using testing_support::CTestServer;
using testing_support::PublishRelease;
using testing_support::ReadBytes;
using testing_support::ServerRule;
using testing_support::Pattern;
using testing_support::WriteBytes;

namespace {

// Counts calls of the after-download hook. SetUp resets it to 0, so each test sees only its own
// run. Tests read it with load() only after Run has waited for every started thread.
std::atomic<int> g_after_download_calls{0};
void RecordAfterDownload(CUpdateState&) { ++g_after_download_calls; }

// Any result other than INVALID_FILE_ATTRIBUTES counts as present, so a folder passes as well as a
// file.
bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The release: release-relative path and content. Sizes differ so that the
// split by bytes has something to divide.
std::map<std::wstring, std::string> Release() {
    // Fourteen entries: five fixed files plus nine part files. ModeCase compares both the
    // written-file count and files_total against this size, so adding an entry changes what those
    // checks expect.
    std::map<std::wstring, std::string> files;
    files[L"zentor.exe"] = Pattern(40000, 1);
    files[L"program\\a.dll"] = Pattern(3000, 2);
    files[L"program\\lib.dll"] = Pattern(70000, 3);
    files[L"program\\image.zip"] = Pattern(500, 4);
    files[L"help\\readme.txt"] = "read me\r\n";
    // part0.dat to part8.dat grow from 1000 bytes (i = 0) to 9000 bytes (i = 8).
    for (int i = 0; i < 9; ++i) files[L"program\\part" + std::to_wstring(i) + L".dat"] = Pattern(1000 * (i + 1), 10 + i);
    return files;
}

// Every written file below folder, as paths relative to it.
void ListTree(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>& out) {
    // Recurses depth first and records files only, so an empty folder adds nothing to out.
    fw::CFileFind find;
    for (bool more = find.FindFile(folder + L"\\*"); more; more = find.FindNextFile()) {
        // Skips the "." and ".." entries, which would otherwise make the recursion loop back on
        // itself.
        if (find.IsDots()) continue;
        if (find.IsDirectory())
            ListTree(folder + L"\\" + find.FileName(), prefix + find.FileName() + L"\\", out);
        else
            out.push_back(prefix + find.FileName());
    }
}

class DownloadPhaseTest : public ::testing::Test {
protected:
    // Runs once before the suite's tests: builds the release in a scratch folder, then publishes
    // it with the --packages option into the tree under the server's root. UseList and
    // ServePackage later read and write files in that same tree.
    static void SetUpTestSuite() {
        CScratchFolder release;
        for (const auto& file : Release()) {
            const std::wstring path = release / file.first;
            ::CreateDirectoryW(path.substr(0, path.rfind(L'\\')).c_str(), nullptr);
            WriteBytes(path, file.second);
        }
        CTestServer server;
        // An exit code of 0 from the publishing tool means success. ASSERT here only leaves
        // SetUpTestSuite early.
        ASSERT_EQ(0, PublishRelease(release.Path(), server.Root(), L"V:5,0,7,31", {L"--packages"}));
    }

    void SetUp() override {
        state.server_url = server.Url() + L"//";
        // The work folder keeps its trailing backslash, because Placed and the tests append
        // release paths to it without a separator.
        state.install_dir = scratch / L"E198EAB7\\";
        state.checker.display = &display;
        // The list document is created before the run, and StartDownloadPhase fills it from
        // temp_list_file.
        state.list_docs[0] = CreateListDocument();
        state.need_warning = 3;
        // The phase calls this hook after a successful download; ExpectEnded requires exactly one
        // call, ExpectFailedEntry none.
        state.after_download = RecordAfterDownload;
        g_after_download_calls = 0;
    }

    // The served list (a file of software/) as the retrieval left it.
    void UseList(const wchar_t* served_list) {
        // The list is copied into scratch because a failing run deletes temp_list_file, as
        // ExpectFailedEntry checks, and the copy on the server must survive.
        state.temp_list_file = scratch / L"file_list.xml";
        WriteBytes(state.temp_list_file, ReadBytes(server.Root() + L"\\software\\" + served_list));
    }
    void UseListText(const std::string& xml) {
        state.temp_list_file = scratch / L"file_list.xml";
        WriteBytes(state.temp_list_file, xml);
    }

    // Runs the phase and waits until every worker it started has ended.
    bool Run() {
        // The return value only says whether the list loaded. Transfers go on in threads, so the
        // waits below must finish before any result is checked.
        const bool loaded = StartDownloadPhase(state, state.temp_list_file);
        if (state.helper_thread.IsStarted()) {
            // EXPECT rather than ASSERT, so that a timeout of 120000 ms still lets the remaining
            // threads be waited for. The IsStarted checks matter because a list that fails to load
            // starts no helper.
            EXPECT_EQ(WAIT_OBJECT_0, state.helper_thread.Wait(120000));
        }
        for (const auto& worker : state.worker_threads) {
            if (worker.IsStarted()) {
                EXPECT_EQ(WAIT_OBJECT_0, worker.Wait(120000));
            }
        }
        return loaded;
    }

    // Where a release file lands: below the list's top folder for an
    // installed suite, straight below the download folder for a new one.
    std::wstring Placed(const std::wstring& release_path) const {
        // For an installed suite, program\a.dll lands at install_dir + the list's top folder +
        // program\a.dll. With suite_missing set, it lands straight at install_dir + program\a.dll.
        return state.install_dir + (state.suite_missing ? L"" : L"Brivanta\\") + release_path;
    }

    void ExpectEnded() {
        // The success state: no failed entry, one hook call, the phase advanced to kPhasePlacing,
        // and the fixed status, time and transfer rows. Both buttons are off and no close was
        // posted.
        EXPECT_EQ(0, state.download_failed.load());
        EXPECT_EQ(1, g_after_download_calls.load());
        EXPECT_EQ(kPhasePlacing, state.update_phase.load());
        EXPECT_EQ(L"下载升级包成功!", display.Row(DisplayList::kStatus, 3));
        EXPECT_EQ(L"02:00 分钟", display.Row(DisplayList::kTime, 2));
        EXPECT_EQ(L"0个", display.Row(DisplayList::kTransfer, 2));
        EXPECT_FALSE(display.buttons[IDOK]);
        EXPECT_FALSE(display.buttons[IDCANCEL]);
        EXPECT_EQ(0, display.close_posts);
    }

    void ExpectFailedEntry() {
        // Exactly one failed entry, the hook never ran, and the window was asked to close at least
        // once. The first message box carries the failure text under the error caption.
        EXPECT_EQ(1, state.download_failed.load());
        EXPECT_EQ(0, g_after_download_calls.load());
        EXPECT_GE(display.close_posts, 1);
        ASSERT_GE(display.messages.size(), 1u);
        EXPECT_EQ(L"升级失败,下载升级包过程有错!\n请确认网络没有断开!", display.messages[0].text);
        EXPECT_EQ(L"错误", display.messages[0].caption);
        // A failed run removes the temporary list file, and the status row must not show the
        // success text.
        EXPECT_FALSE(Exists(state.temp_list_file));
        EXPECT_NE(L"下载升级包成功!", display.Row(DisplayList::kStatus, 3));
    }

    // Declared first, so the COM apartment is set up before and torn down after every later
    // member, since members are destroyed in reverse order.
    fw::CComApartment apartment{COINIT_APARTMENTTHREADED};
    CTestServer server;
    CScratchFolder scratch;
    CRecordingDisplay display;
    // Declared last and destroyed first, so state's checker.display never outlives the display it
    // points at.
    CUpdateState state;
};

// Each int is used as a 0/1 flag and copied straight into the matching CUpdateState field.
struct ModeCase {
    const char* name;
    int suite_missing;
    int big_list_flag;
    int multithread_mode;
};

class DownloadModes : public DownloadPhaseTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(DownloadModes, EveryFileIsPlacedWhole) {
    const ModeCase& c = GetParam();
    state.suite_missing = c.suite_missing;
    state.big_list_flag = c.big_list_flag;
    state.multithread_mode = c.multithread_mode;
    // A new installation in package mode installs from the package list.
    UseList(c.suite_missing && c.big_list_flag ? L"FileList_All_Zip.xml" : L"FileList_All.xml");
    // Whatever stood in the work folder goes first; a new installation's
    // folder keeps what it held, which is not the run's to remove.
    ::CreateDirectoryW(state.install_dir.c_str(), nullptr);
    // The stale file tells the two kinds of run apart. An installed suite's run clears the work
    // folder, while a new installation leaves it.
    WriteBytes(state.install_dir + L"stale.txt", "left from an earlier run");
    // Only requests logged after this index are counted, so earlier traffic does not count as
    // package fetches.
    const size_t package_requests = server.Requests().size();

    ASSERT_TRUE(Run());
    ExpectEnded();
    const auto release = Release();
    for (const auto& file : release) {
        SCOPED_TRACE(file.first);
        EXPECT_EQ(file.second, ReadBytes(Placed(file.first)));
    }
    std::vector<std::wstring> written;
    ListTree(state.install_dir, L"", written);
    // Example: 14 release files for an installed suite, and 15 for a new installation, whose
    // stale.txt stays. No downloaded package may remain in either case.
    EXPECT_EQ(release.size() + c.suite_missing, written.size()) << "no package, nothing else";
    EXPECT_EQ(c.suite_missing == 1, Exists(state.install_dir + L"stale.txt"));
    EXPECT_EQ(static_cast<int>(release.size()), state.checker.files_total.load());

    size_t packages = 0;
    const auto requests = server.Requests();
    for (size_t i = package_requests; i < requests.size(); ++i)
        if (requests[i].folded.find("/software/BrivantaAll/") == 0) ++packages;
    // Package mode fetches one package per release file (14 here), and plain mode fetches none.
    EXPECT_EQ(c.big_list_flag ? release.size() : 0u, packages);
    // The speed text is refreshed at index 1 (single worker) or at an index
    // ending in 1 of some run (five workers).
    const std::wstring speed = display.Row(DisplayList::kTime, 3);
    EXPECT_TRUE(speed.find(L" KB/S") != std::wstring::npos || speed.find(L" MB/S") != std::wstring::npos) << speed;
}

// The lambda turns each case's name into the test name's suffix, so names must stay valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(Table, DownloadModes,
                         ::testing::Values(ModeCase{"InstalledPlainOneWorker", 0, 0, 0},
                                           ModeCase{"InstalledPlainFiveWorkers", 0, 0, 1},
                                           ModeCase{"InstalledPackagesOneWorker", 0, 1, 0},
                                           ModeCase{"InstalledPackagesFiveWorkers", 0, 1, 1},
                                           ModeCase{"NewPlainOneWorker", 1, 0, 0},
                                           ModeCase{"NewPackagesOneWorker", 1, 1, 0},
                                           ModeCase{"NewPackagesFiveWorkers", 1, 1, 1}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

// Package mode for an installed suite; the rules break one entry's package,
// plain file or both.
struct PackageFaultCase {
    const char* name;
    // Each pair is a server path and the rule the test server applies to requests for it.
    std::vector<std::pair<std::wstring, ServerRule>> rules;
    // True when the entry as a whole must fail rather than fall back to the plain file.
    bool fails;
};

// A rule that serves the given bytes, with every other field left at its default.
ServerRule Body(const std::string& bytes) {
    ServerRule rule;
    rule.body = bytes;
    return rule;
}

class PackageFaults : public DownloadPhaseTest,
                      public ::testing::WithParamInterface<std::tuple<PackageFaultCase, int>> {};

TEST_P(PackageFaults, FallBackToThePlainFileOrFail) {
    const PackageFaultCase& c = std::get<0>(GetParam());
    state.multithread_mode = std::get<1>(GetParam());
    // Package mode, with the install state from SetUp, so lib.dll is fetched first as a package.
    state.big_list_flag = 1;
    UseList(L"FileList_All.xml");
    for (const auto& rule : c.rules) server.SetRule(rule.first, rule.second);

    ASSERT_TRUE(Run());
    // A failed entry leaves no lib.dll. A fallback places the plain file and leaves no .zip beside
    // it.
    if (c.fails) {
        ExpectFailedEntry();
        EXPECT_FALSE(Exists(Placed(L"program\\lib.dll")));
    } else {
        ExpectEnded();
        EXPECT_TRUE(display.messages.empty());
        EXPECT_EQ(Release()[L"program\\lib.dll"], ReadBytes(Placed(L"program\\lib.dll")));
        EXPECT_FALSE(Exists(Placed(L"program\\lib.dll.zip")));
    }
}

// Server paths for lib.dll: the package sits in the packages folder with a .zip suffix, and the
// plain file in the list's top folder.
const wchar_t kLibPackage[] = L"/software/BrivantaAll/program/lib.dll.zip";
const wchar_t kLibPlain[] = L"/software/Brivanta/program/lib.dll";

// Combine pairs the 4 fault cases with both worker modes, 8 tests in all.
INSTANTIATE_TEST_SUITE_P(
    Table, PackageFaults,
    ::testing::Combine(
        ::testing::Values(
            PackageFaultCase{"PackageMissing", {{kLibPackage, ServerRule::Status(404)}}, false},
            PackageFaultCase{"PackageNotAZipArchive", {{kLibPackage, Body("this is no ZIP archive")}}, false},
            PackageFaultCase{"BothMissing",
                             {{kLibPackage, ServerRule::Status(404)}, {kLibPlain, ServerRule::Status(404)}}, true},
            PackageFaultCase{"BothDropped", {{kLibPackage, ServerRule::Drop()}, {kLibPlain, ServerRule::Drop()}}, true}),
        ::testing::Values(0, 1)),
    [](const ::testing::TestParamInfo<std::tuple<PackageFaultCase, int>>& info) {
        // Example: "BothMissing" with mode 1 becomes "BothMissingFiveWorkers".
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "FiveWorkers" : "OneWorker");
    });

// A plain file that does not arrive is a failed transfer, for an installed
// suite as for a new installation: nothing is placed.
TEST_F(DownloadPhaseTest, PlainFileThatCannotBeFetchedFailsAnUpdate) {
    UseList(L"FileList_All.xml");
    server.SetRule(kLibPlain, ServerRule::Status(404));
    // The list loads, so Run returns true, and the 404 surfaces only as a failed entry.
    ASSERT_TRUE(Run());
    ExpectFailedEntry();
    EXPECT_FALSE(Exists(Placed(L"program\\lib.dll")));
}

TEST_F(DownloadPhaseTest, PlainFileThatCannotBeFetchedFailsANewInstallation) {
    // Same fault with suite_missing set, so files would land straight below the work folder.
    state.suite_missing = 1;
    UseList(L"FileList_All.xml");
    server.SetRule(kLibPlain, ServerRule::Status(404));
    ASSERT_TRUE(Run());
    ExpectFailedEntry();
}

// A folder made by another account: owned by another Unix user, which is
// how Wine shows another account's folder.
void MadeByAnotherAccount(const std::wstring& folder) {
    ::CreateDirectoryW(folder.c_str(), nullptr);
    // The callback is the test's own check, through IsOwnedByThisRun, that the folder no longer
    // counts as made by this run.
    testing_support::GiveToAnotherAccount(folder, [&] { return !IsOwnedByThisRun(folder); });
}

// Another user's broken-off run left the work folder: it stays as that
// user left it (their held bytes are never read), and this run downloads
// into a private folder of its own beside it.
TEST_F(DownloadPhaseTest, AnotherAccountsWorkFolderIsLeftAloneAndBlocksNoOne) {
    // The same folder SetUp names as install_dir, without its trailing backslash.
    const std::wstring theirs = scratch / L"E198EAB7";
    ::CreateDirectoryW(theirs.c_str(), nullptr);
    WriteBytes(theirs + L"\\held.part", "their bytes");
    MadeByAnotherAccount(theirs);
    UseList(L"FileList_All.xml");
    ASSERT_TRUE(Run());
    ExpectEnded();
    // The run moves install_dir to a sibling whose name appends "." and the current user's SID
    // text, ending in a backslash.
    EXPECT_EQ(theirs + L"." + CurrentUserSidText() + L"\\", state.install_dir);
    EXPECT_TRUE(IsOwnPrivateFolder(theirs + L"." + CurrentUserSidText()));
    EXPECT_EQ(Release()[L"program\\lib.dll"], ReadBytes(Placed(L"program\\lib.dll")));
    std::vector<std::wstring> left;
    ListTree(theirs, L"", left);
    // The other account's folder keeps exactly its one file, with its bytes unchanged.
    EXPECT_EQ((std::vector<std::wstring>{L"held.part"}), left);
    EXPECT_EQ("their bytes", ReadBytes(theirs + L"\\held.part"));
}

// A new installation never takes over a folder another account made, with
// that account's files and rights in it: nothing is downloaded.
TEST_F(DownloadPhaseTest, ANewInstallationNeverAdoptsAnotherAccountsFolder) {
    state.suite_missing = 1;
    // A folder other than SetUp's, with a space in its name, stands as the new installation's
    // target.
    state.install_dir = scratch / L"Brivanta 5\\";
    MadeByAnotherAccount(scratch / L"Brivanta 5");
    UseList(L"FileList_All.xml");
    ASSERT_TRUE(Run());
    // Only the failure count and hook are checked, and the other account's folder must still be
    // empty.
    EXPECT_EQ(1, state.download_failed.load());
    EXPECT_EQ(0, g_after_download_calls.load());
    std::vector<std::wstring> left;
    ListTree(scratch / L"Brivanta 5", L"", left);
    EXPECT_TRUE(left.empty());
}

// Paths from the server that would write outside the download folder.
class RefusedPaths : public DownloadPhaseTest, public ::testing::WithParamInterface<std::tuple<const wchar_t*, int>> {};

TEST_P(RefusedPaths, CountAsFailedEntriesAndWriteNothing) {
    const std::wstring path = std::get<0>(GetParam());
    state.suite_missing = std::get<1>(GetParam());
    // Bait placed where a path escaping the software folder or the top folder would resolve on the
    // server.
    server.PutFile(L"software/evil.txt", "planted");
    server.PutFile(L"software/Brivanta/evil.txt", "planted");
    // Narrowing each wchar_t to char is exact only because every parameter path is ASCII.
    const std::string escaped = [&] {
        std::string out;
        for (wchar_t ch : path) out += static_cast<char>(ch);
        return out;
    }();
    // One ordinary entry, then the refused one. The list still loads, so the refusal must surface
    // as a failed entry.
    UseListText("<FileList_All><File Path=\"Brivanta\\zentor.exe\" MD5=\"00\" Length=\"40000\"/>"
                "<File Path=\"" + escaped + "\" MD5=\"00\" Length=\"7\"/></FileList_All>");
    ASSERT_TRUE(Run());
    ExpectFailedEntry();
    std::vector<std::wstring> outside;
    ListTree(scratch.Path(), L"", outside);
    // No file whose path contains "evil" may appear anywhere under scratch, nor at the drive root.
    for (const auto& file : outside) EXPECT_EQ(std::wstring::npos, file.find(L"evil")) << file;
    EXPECT_FALSE(Exists(L"C:\\evil.txt"));
}

// 6 paths × 2 install modes = 12 cases: parent steps, a drive path, a root-relative path, a UNC
// share, and a three-dot component.
INSTANTIATE_TEST_SUITE_P(Table, RefusedPaths,
                         ::testing::Combine(::testing::Values(L"Brivanta\\..\\..\\evil.txt", L"..\\evil.txt",
                                                              L"C:\\evil.txt", L"\\evil.txt",
                                                              L"\\\\127.0.0.1\\c$\\evil.txt", L"Brivanta\\...\\evil.txt"),
                                            ::testing::Values(0, 1)));

TEST_F(DownloadPhaseTest, ListThatDoesNotLoadEndsThePhaseBeforeAnythingIsDeleted) {
    struct {
        const char* name;
        std::string xml;
        int need_warning;
    } cases[] = {
        {"ErrorPage", "<html><body>Not Found</body></html", 3},
        {"NoFileEntries", "<FileList_All></FileList_All>", 2},
        {"QuietErrorPage", "<html>", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh display for each case keeps one case's messages out of the next, while state is
        // reused across all three.
        CRecordingDisplay seen;
        state.checker.display = &seen;
        state.need_warning = c.need_warning;
        UseListText(c.xml);
        ::CreateDirectoryW(state.install_dir.c_str(), nullptr);
        // kept.txt proves the phase stops at loading, before it clears the work folder.
        WriteBytes(state.install_dir + L"kept.txt", "kept");

        EXPECT_FALSE(Run());
        EXPECT_TRUE(Exists(state.install_dir + L"kept.txt"));
        EXPECT_EQ(kPhaseIdle, state.update_phase.load());
        EXPECT_FALSE(state.helper_thread.IsStarted());
        // Level 1 shows nothing; levels 2 and 3 show one error box whose text begins with the
        // fixed file-operation message (find == 0).
        if (c.need_warning == 1) {
            EXPECT_TRUE(seen.messages.empty());
        } else {
            ASSERT_EQ(1u, seen.messages.size());
            EXPECT_EQ(L"错误", seen.messages[0].caption);
            EXPECT_EQ(0u, seen.messages[0].text.find(L"下载过程发生文件操作失败错误,导致升级失败。"));
        }
    }
}

// Entries proven against their list: the list below names one extra file,
// "program\proven.dll", whose package and plain file each serve the listed
// content or another of the same length.
class ProvenEntries : public DownloadPhaseTest, public ::testing::WithParamInterface<int> {
protected:
    // Listed is 30000 bytes. Other flips bit 0x20 of byte 12345, so the length matches and only
    // the digest can tell them apart.
    static std::string Listed() { return Pattern(30000, 40); }
    static std::string Other() {
        std::string other = Listed();
        other[12345] ^= 0x20;
        return other;
    }
    static std::string DigestOf(const std::string& bytes) {
        // The digest text is turned into UTF-8 so it can be embedded in the narrow XML list.
        return fw::Utf8FromWide(core::DigestText(core::Md5Of(bytes.data(), bytes.size())));
    }

    // The package of proven.dll (for an installed suite) holding content.
    std::wstring ServePackage(const std::string& content) {
        // APPEND_STATUS_CREATE overwrites any earlier package at this scratch path. The
        // wide-character file functions let zipOpen2_64 take the wide path.
        const std::wstring path = scratch / L"proven.dll.zip";
        zlib_filefunc64_def io;
        fill_win32_filefunc64W(&io);
        zipFile zip = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &io);
        EXPECT_NE(nullptr, zip);
        zip_fileinfo info{};
        EXPECT_EQ(ZIP_OK, zipOpenNewFileInZip(zip, "proven.dll", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                              Z_DEFAULT_COMPRESSION));
        EXPECT_EQ(ZIP_OK, zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())));
        EXPECT_EQ(ZIP_OK, zipCloseFileInZip(zip));
        EXPECT_EQ(ZIP_OK, zipClose(zip, nullptr));
        // The returned value is read back as the served package's path in NewInstallationPackages.
        return server.PutFile(L"software/BrivantaAll/program/proven.dll.zip", ReadBytes(path));
    }

    // a.dll as published, then proven.dll with the listed digest and length.
    void UseProvenList(const std::string& md5, const std::string& length) {
        // a.dll carries its true digest and length, so only proven.dll can make the entry fail.
        const std::string a = Release()[L"program\\a.dll"];
        UseListText("<FileList_Core><File Path=\"Brivanta\\program\\a.dll\" MD5=\"" + DigestOf(a) + "\" Length=\"" +
                    std::to_string(a.size()) + "\"/><File Path=\"Brivanta\\program\\proven.dll\" MD5=\"" + md5 +
                    "\" Length=\"" + length + "\"/></FileList_Core>");
    }
    // Lists proven.dll with Listed()'s digest and its length, 30000.
    void UseProvenList() { UseProvenList(DigestOf(Listed()), std::to_string(Listed().size())); }

    // Requests for the plain proven.dll since the count was taken.
    size_t PlainRequestsSince(size_t before) const {
        // RequestsFor returns a growing log, so the difference counts only requests made during
        // Run.
        return server.RequestsFor(L"/software/Brivanta/program/proven.dll").size() - before;
    }
    size_t PlainRequests() const { return server.RequestsFor(L"/software/Brivanta/program/proven.dll").size(); }

    void ExpectNoProvenFile() {
        std::vector<std::wstring> written;
        ListTree(state.install_dir, L"", written);
        for (const auto& file : written) EXPECT_EQ(std::wstring::npos, file.find(L"proven")) << file;
    }

    void SetUp() override {
        DownloadPhaseTest::SetUp();
        // The parameter picks one worker (0) or five workers (1) for every test in this class.
        state.multithread_mode = GetParam();
    }
    void TearDown() override {
        ::DeleteFileW((server.Root() + L"\\software\\Brivanta\\program\\proven.dll").c_str());
        ::DeleteFileW((server.Root() + L"\\software\\BrivantaAll\\program\\proven.dll.zip").c_str());
    }
};

TEST_P(ProvenEntries, PlainFileNotAsListedFailsAnUpdate) {
    // Same length and different content, so only the digest check can reject it.
    server.PutFile(L"software/Brivanta/program/proven.dll", Other());
    UseProvenList();
    ASSERT_TRUE(Run());
    ExpectFailedEntry();
    ExpectNoProvenFile();
}

TEST_P(ProvenEntries, PlainFileOfAnotherLengthFailsANewInstallation) {
    state.suite_missing = 1;
    // One extra byte, 30001 against the listed 30000, so the length check rejects it.
    server.PutFile(L"software/Brivanta/program/proven.dll", Listed() + "x");
    UseProvenList();
    ASSERT_TRUE(Run());
    ExpectFailedEntry();
    ExpectNoProvenFile();
}

TEST_P(ProvenEntries, PackageNotAsListedFallsBackToTheListedPlainFile) {
    state.big_list_flag = 1;
    ServePackage(Other());
    server.PutFile(L"software/Brivanta/program/proven.dll", Listed());
    UseProvenList();
    // Taken before Run, so the count excludes any earlier requests for the plain file.
    const size_t before = PlainRequests();
    ASSERT_TRUE(Run());
    ExpectEnded();
    EXPECT_TRUE(ReadBytes(Placed(L"program\\proven.dll")) == Listed());
    // The mismatched package costs exactly one fallback request for the plain file.
    EXPECT_EQ(1u, PlainRequestsSince(before));
}

TEST_P(ProvenEntries, PackageAndPlainFileNotAsListedFailTheEntry) {
    state.big_list_flag = 1;
    ServePackage(Other());
    server.PutFile(L"software/Brivanta/program/proven.dll", Other());
    UseProvenList();
    ASSERT_TRUE(Run());
    ExpectFailedEntry();
    ExpectNoProvenFile();
}

TEST_P(ProvenEntries, ListedPackageIsUnpackedWithoutThePlainFile) {
    state.big_list_flag = 1;
    ServePackage(Listed());
    UseProvenList();
    const size_t before = PlainRequests();
    ASSERT_TRUE(Run());
    ExpectEnded();
    EXPECT_TRUE(ReadBytes(Placed(L"program\\proven.dll")) == Listed());
    // A package that matches the list is enough, and the plain file is never requested.
    EXPECT_EQ(0u, PlainRequestsSince(before));
}

// A new installation's package list describes the packages: a package that
// is not the listed one is not unpacked, and the plain file is fetched.
class NewInstallationPackages : public ProvenEntries {
protected:
    void SetUp() override {
        ProvenEntries::SetUp();
        state.suite_missing = 1;
        state.big_list_flag = 1;
        // The listed digest and length come from a package holding Listed(). ServePackage(Other())
        // then replaces it on the server, so the served package no longer matches its list entry.
        const std::string listed_package = ReadBytes(ServePackage(Listed()));
        UseListText("<FileList_All><File Path=\"BrivantaAll\\program\\proven.dll.zip\" MD5=\"" +
                    DigestOf(listed_package) + "\" Length=\"" + std::to_string(listed_package.size()) +
                    "\"/></FileList_All>");
        ServePackage(Other());
    }
};

TEST_P(NewInstallationPackages, APackageNotAsListedGivesWayToThePlainFile) {
    // A matching plain file lets the entry succeed after the package is refused.
    server.PutFile(L"software/Brivanta/program/proven.dll", Listed());
    const size_t before = PlainRequests();
    ASSERT_TRUE(Run());
    ExpectEnded();
    EXPECT_TRUE(ReadBytes(Placed(L"program\\proven.dll")) == Listed());
    EXPECT_EQ(1u, PlainRequestsSince(before));
}

TEST_P(NewInstallationPackages, APackageNotAsListedWithoutAPlainFileFailsTheEntry) {
    // No plain file is served, so the refused package leaves the entry nothing to fall back on.
    ASSERT_TRUE(Run());
    ExpectFailedEntry();
    ExpectNoProvenFile();
}

INSTANTIATE_TEST_SUITE_P(Workers, NewInstallationPackages, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Mode 0 is named OneWorker and 1 FiveWorkers.
                             return info.param ? "FiveWorkers" : "OneWorker";
                         });

INSTANTIATE_TEST_SUITE_P(Workers, ProvenEntries, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param ? "FiveWorkers" : "OneWorker";
                         });

}  // namespace
