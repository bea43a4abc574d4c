// The start-up server check against the bench's test server, with the
// stand-in suite installed in the prefix.
#include <gtest/gtest.h>

#include <windows.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "framework/file.h"
#include "framework/handle.h"
#include "framework/text.h"
#include "tests/win/support/scratch.h"
#include "tests/win/support/standin_suite.h"
#include "tests/win/support/test_server.h"
#include "updater/app/update_checker.h"
#include "updater/net/version_file.h"

using namespace testing_support;

namespace {

const wchar_t kServerCopy[] = L"software/Brivanta/productinfo.txt";
const wchar_t kServerSettings[] = L"software/Pellwick.ini";
const wchar_t kNotFound[] = L"没有找到";

std::wstring TempCopy() { return TempFolder() + L"productinfo.txt"; }

class CheckServerVersionTest : public ::testing::Test {
protected:
    void SetUp() override {
        checker.settings_folder = settings.Path();
        // The server and its request log outlive a test; count from here.
        requests_before = server.Requests().size();
        ::DeleteFileW(TempCopy().c_str());
        UnregisterSuiteClass();
    }
    void TearDown() override {
        UnregisterSuiteClass();
        ::DeleteFileW(TempCopy().c_str());
    }

    int Check() { return checker.CheckServerVersion(server.Url(), server_version, local_version); }

    // This test's requests whose folded path is folded_path.
    std::vector<LoggedRequest> RequestsFor(const std::string& folded_path) const {
        std::vector<LoggedRequest> all = server.Requests(), mine;
        for (size_t i = requests_before; i < all.size(); ++i)
            if (all[i].folded == folded_path) mine.push_back(all[i]);
        return mine;
    }

    CTestServer server;
    CScratchFolder suite_root;
    CScratchFolder settings;
    CUpdateChecker checker;
    std::wstring server_version = L"untouched";
    std::wstring local_version = L"untouched";
    size_t requests_before = 0;
};

struct VerdictCase {
    const char* name;
    const char* server_text;     // nullptr: the server has none
    const char* installed_text;  // nullptr: no version file in the suite root
    bool suite_installed;
    int expected;
    const wchar_t* expected_server;
    const wchar_t* expected_local;
    bool temp_copy_stays;
};

class VerdictTable : public CheckServerVersionTest, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(VerdictTable, DecidesAndReports) {
    const VerdictCase& c = GetParam();
    server.PutFile(kServerCopy, c.server_text);
    if (c.suite_installed) {
        StandinSuite suite = InstallStandinSuite(suite_root.Path(), c.installed_text ? c.installed_text : "");
        if (!c.installed_text) ::DeleteFileW((suite.root + L"\\productinfo.txt").c_str());
    }
    EXPECT_EQ(c.expected, Check());
    EXPECT_EQ(c.expected_server, server_version);
    EXPECT_EQ(c.expected_local, local_version);
    EXPECT_EQ(c.temp_copy_stays, fw::FileExists(TempCopy()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerdictTable,
    ::testing::Values(
        VerdictCase{"SuiteMissing", "V:1,2,3", nullptr, false, 1, L"1,2,3", kNotFound, true},
        VerdictCase{"VersionFileMissing", "V:1,2,3", nullptr, true, 1, L"1,2,3", kNotFound, false},
        VerdictCase{"UpToDate", "V:1,2,3", "V:1,2,3", true, 0, L"1,2,3", L"1,2,3", false},
        VerdictCase{"OutOfDate", "V:1,3,0", "V:1,2,9", true, 1, L"1,3,0", L"1,2,9", false},
        VerdictCase{"ServerOlderNeverDowngrades", "V:1,2,3", "V:1,2,4", true, 0, L"1,2,3", L"1,2,4", false},
        VerdictCase{"FourFieldsLastThreeCount", "V:5,0,7,31", "V:5,0,7,30", true, 1, L"5,0,7,31", L"5,0,7,30",
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CheckServerVersionTest, Utf16TextAgainstTheSameTextInAnsiLetsTheTripleDecide) {
    // "V:1,2,3" in UTF-16 LE with a byte-order mark.
    std::string utf16 = "\xFF\xFE";
    for (char ch : std::string("V:1,2,3")) utf16 += std::string{ch, '\0'};
    server.PutFile(kServerCopy, utf16);
    InstallStandinSuite(suite_root.Path(), "V:1,2,3");
    EXPECT_EQ(0, Check());
    EXPECT_EQ(L"1,2,3", server_version);
    EXPECT_EQ(L"1,2,3", local_version);
}

TEST_F(CheckServerVersionTest, UnreadableInstalledVersionCountsAsMissing) {
    server.PutFile(kServerCopy, "V:1,2,3");
    StandinSuite suite = InstallStandinSuite(suite_root.Path(), "V:1,2,3");
    // Held open elsewhere without read sharing.
    fw::CHandle lock(::CreateFileW((suite.root + L"\\productinfo.txt").c_str(), GENERIC_READ, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(lock.IsValid());
    EXPECT_EQ(1, Check());
    EXPECT_EQ(kNotFound, local_version);
    EXPECT_FALSE(fw::FileExists(TempCopy()));
}

TEST_F(CheckServerVersionTest, ServerSettingsWithAnAddressReplaceTheLocalFile) {
    // The same server, or another name (here of the same server, without
    // its scheme) that gives its version text.
    std::string other = fw::Utf8FromWide(server.Url()).substr(7);
    other.replace(0, other.find(':'), "localhost");
    for (const std::string& named : {fw::Utf8FromWide(server.Url()), other}) {
        SCOPED_TRACE(named);
        checker.warning_when_no_server = 0;
        server.PutFile(kServerCopy, "V:1,2,3");
        server.PutFile(kServerSettings, "[Update]\r\nServerUrl=" + named + "\r\nWarningWhenNoServer=1\r\n");
        WriteBytes(settings / L"Pellwick.ini", "[Update]\r\nServerUrl=http://old\r\n");
        Check();
        EXPECT_NE(std::string::npos, ReadBytes(settings / L"Pellwick.ini").find(named));
        EXPECT_FALSE(fw::FileExists(settings / L"Pellwick2.ini"));
        EXPECT_FALSE(fw::FileExists(TempFolder() + L"Pellwick2.ini"));
        // The warning switch is read again from the new file.
        EXPECT_EQ(1, checker.warning_when_no_server);
    }
}

// A copy that names a server giving no version text (nothing listens there,
// or its answer is an error) would strand every desktop: it is not taken.
TEST_F(CheckServerVersionTest, ServerSettingsNamingAServerThatDoesNotAnswerAreIgnored) {
    // Nothing listens at the first; the second answers 404 for the version text.
    for (const std::string& named : {std::string("http://127.0.0.1:1"), fw::Utf8FromWide(server.Url()) + "/elsewhere"}) {
        SCOPED_TRACE(named);
        const std::string local = "[Update]\r\nServerUrl=" + fw::Utf8FromWide(server.Url()) + "\r\n";
        WriteBytes(settings / L"Pellwick.ini", local);
        server.PutFile(kServerCopy, "V:1,2,3");
        server.PutFile(kServerSettings, "[Update]\r\nServerUrl=" + named + "\r\n");
        Check();
        EXPECT_EQ(local, ReadBytes(settings / L"Pellwick.ini"));
        EXPECT_FALSE(fw::FileExists(settings / L"Pellwick2.ini"));
    }
}

// A settings file this user cannot replace (IT locked it; Wine enforces no
// access list, so here a program holds it without delete sharing, which
// fails the replacing move the same way) stays as it is and the run goes
// on; the copy, fetched into the user's own temporary folder, is left nowhere.
TEST_F(CheckServerVersionTest, ServerSettingsThatCannotReplaceALockedFileLeaveItAndTheRun) {
    const std::string local = "[Update]\r\nServerUrl=" + fw::Utf8FromWide(server.Url()) + "\r\n";
    server.PutFile(kServerCopy, "V:1,2,3");
    server.PutFile(kServerSettings, local + "Visible=0\r\n");
    InstallStandinSuite(suite_root.Path(), "V:1,2,2");
    const std::wstring ini = settings / L"Pellwick.ini";
    WriteBytes(ini, local);
    {
        fw::CHandle held(::CreateFileW(ini.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held.IsValid());
        EXPECT_EQ(1, Check());
    }
    EXPECT_EQ(local, ReadBytes(ini));
    EXPECT_FALSE(fw::FileExists(settings / L"Pellwick2.ini"));
    EXPECT_FALSE(fw::FileExists(TempFolder() + L"Pellwick2.ini"));
}

TEST_F(CheckServerVersionTest, ServerSettingsWithoutAnAddressAreDeleted) {
    const std::string local = "[Update]\r\nServerUrl=http://old\r\n";
    server.PutFile(kServerCopy, "V:1,2,3");
    server.PutFile(kServerSettings, "[Update]\r\nVisible=0\r\n");
    WriteBytes(settings / L"Pellwick.ini", local);
    Check();
    EXPECT_EQ(local, ReadBytes(settings / L"Pellwick.ini"));
    EXPECT_FALSE(fw::FileExists(settings / L"Pellwick2.ini"));
}

TEST_F(CheckServerVersionTest, ServerSettingsThatAreAnErrorPageChangeNothing) {
    const std::string local = "[Update]\r\nServerUrl=http://old\r\n";
    server.PutFile(kServerCopy, "V:1,2,3");
    server.SetRule(L"/software/Pellwick.ini", ServerRule::Status(404));
    WriteBytes(settings / L"Pellwick.ini", local);
    Check();
    EXPECT_EQ(local, ReadBytes(settings / L"Pellwick.ini"));
    EXPECT_FALSE(fw::FileExists(settings / L"Pellwick2.ini"));
}

TEST_F(CheckServerVersionTest, RequestsTheDocumentedPaths) {
    server.PutFile(kServerCopy, "V:1,2,3");
    Check();
    std::vector<LoggedRequest> version = RequestsFor("/software/Brivanta/productinfo.txt");
    ASSERT_EQ(1u, version.size());
    EXPECT_EQ("//software//Brivanta//productinfo.txt", version[0].path);
    std::vector<LoggedRequest> settings_copy = RequestsFor("/software/Pellwick.ini");
    ASSERT_EQ(1u, settings_copy.size());
    EXPECT_EQ("//software//Pellwick.ini", settings_copy[0].path);
}

BOOL CALLBACK CollectStaticText(HWND child, LPARAM param) {
    wchar_t cls[32] = {}, text[512] = {};
    ::GetClassNameW(child, cls, 32);
    ::GetWindowTextW(child, text, 512);
    auto* longest = reinterpret_cast<std::wstring*>(param);
    if (::lstrcmpiW(cls, L"Static") == 0 && wcslen(text) > longest->size()) *longest = text;
    return TRUE;
}

// Presses OK on the first top-level message box with the given caption and
// hands back its text; empty when none appeared in time.
std::wstring DismissMessageBox(const wchar_t* caption, DWORD within_millis) {
    for (DWORD waited = 0; waited < within_millis; waited += 50) {
        if (HWND box = ::FindWindowW(L"#32770", caption)) {
            std::wstring text;
            ::EnumChildWindows(box, CollectStaticText, reinterpret_cast<LPARAM>(&text));
            ::PostMessageW(box, WM_COMMAND, IDOK, 0);
            return text;
        }
        ::Sleep(50);
    }
    return std::wstring();
}

struct UnreachableCase {
    const char* name;
    int warning;
    bool box_expected;
};

class UnreachableServer : public CheckServerVersionTest, public ::testing::WithParamInterface<UnreachableCase> {};

TEST_P(UnreachableServer, EndsWithoutUpdateAndWarnsOnlyWhenAsked) {
    server.SetRule(L"/software/Brivanta/productinfo.txt", ServerRule::Drop());
    InstallStandinSuite(suite_root.Path(), "V:1,2,3");
    checker.warning_when_no_server = GetParam().warning;
    std::wstring box_text;
    std::thread watcher([&] { box_text = DismissMessageBox(L"错误", GetParam().box_expected ? 20000 : 2000); });
    int result = Check();
    watcher.join();
    EXPECT_EQ(0, result);
    EXPECT_EQ(L"untouched", server_version);
    EXPECT_EQ(L"untouched", local_version);
    if (GetParam().box_expected)
        EXPECT_EQ(L"获取自动升级服务器地址失败!\r\n请确认网络是否通畅,\r\n或者联系计算机中心确认升级服务器是否开启。", box_text);
    else
        EXPECT_TRUE(box_text.empty());
    // Nothing past the version text was asked for.
    EXPECT_TRUE(RequestsFor("/software/Pellwick.ini").empty());
}

// An error status for the version text is no version text: were the error
// page read as one, a suite would be "updated" from a server without a
// release. Even a page that reads like a newer version counts as no answer.
TEST_F(CheckServerVersionTest, A404ForTheVersionTextCountsAsAnUnreachableServer) {
    InstallStandinSuite(suite_root.Path(), "V:1,2,3");
    server.PutFile(kServerCopy, "V:1,2,4");
    ServerRule newer_looking = ServerRule::Status(404);
    newer_looking.body = "V:9,9,9";
    for (const ServerRule& rule : {ServerRule::Status(404), newer_looking}) {
        SCOPED_TRACE(rule.body ? "404 page \"V:9,9,9\"" : "404 with the server's error page");
        requests_before = server.Requests().size();
        server_version = local_version = L"untouched";
        server.SetRule(L"/software/Brivanta/productinfo.txt", rule);

        EXPECT_EQ(0, Check());
        EXPECT_EQ(L"untouched", server_version);
        EXPECT_EQ(L"untouched", local_version);
        EXPECT_FALSE(fw::FileExists(TempCopy()));
        EXPECT_EQ(1u, RequestsFor("/software/Brivanta/productinfo.txt").size());
        EXPECT_TRUE(RequestsFor("/software/Pellwick.ini").empty()) << "the check went on";
    }
}

INSTANTIATE_TEST_SUITE_P(Warning, UnreachableServer,
                         ::testing::Values(UnreachableCase{"Silent", 0, false}, UnreachableCase{"Negative", -1, false},
                                           UnreachableCase{"Warns", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A version text or a settings copy past its bound is no answer: a broken
// server fills neither the temporary folder nor the memory with it.
TEST_F(CheckServerVersionTest, AnswersPastTheirBoundsAreRefused) {
    InstallStandinSuite(suite_root.Path(), "V:1,2,3");
    server.PutFile(kServerCopy, "V:1,2,4" + std::string(4 * 1024, ' '));
    EXPECT_EQ(0, Check());
    EXPECT_EQ(L"untouched", server_version);

    const std::string local = "[Update]\r\nServerUrl=http://old\r\n";
    WriteBytes(settings / L"Pellwick.ini", local);
    server.PutFile(kServerCopy, "V:1,2,4");
    server.PutFile(kServerSettings, "[Update]\r\nServerUrl=http://updates.ward7\r\n" + std::string(64 * 1024, ';'));
    EXPECT_EQ(1, Check());
    EXPECT_EQ(local, ReadBytes(settings / L"Pellwick.ini"));
    EXPECT_FALSE(fw::PathExists(settings / L"Pellwick2.ini"));
}

}  // namespace
