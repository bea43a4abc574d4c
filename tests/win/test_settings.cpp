// Pellwick.ini through the real private-profile service.
#include <gtest/gtest.h>

#include <windows.h>
#include <string>
#include "core/machine_policy.h"
#include "tests/win/support/scratch.h"
#include "updater/app/settings.h"
#include "updater/app/update_checker.h"
#include "updater/app/update_state.h"

using testing_support::CScratchFolder;
using testing_support::WriteBytes;

namespace {

// What a settings file yields, as one record. Defaults are those of a state
// that read nothing.
struct Yield {
    std::wstring startup_url;
    // The defaults match a fresh CUpdateChecker and CUpdateState, so a case lists only what its
    // file changes.
    int warning_when_no_server = 0;
    int transfer_timeout = 30;
    std::wstring log_file;
    std::wstring dialog_url;
    int visible = 1, need_warning = 1, need_swiftboot = 1, full = 0, green = 0, exit_anyway = 0, multithread = 0;
    std::wstring title = kDefaultTitle;
    std::wstring install_folder;
};

// ReadAll reads the file three ways: startup settings into a checker, dialog settings into a
// state, and the preferred install folder on its own. ServerUrl therefore appears twice, as
// startup_url and dialog_url.
Yield ReadAll(const std::wstring& ini) {
    Yield y;
    CUpdateChecker checker;
    y.startup_url = ReadStartupSettings(ini, checker);
    y.warning_when_no_server = checker.warning_when_no_server;
    y.transfer_timeout = checker.transfer_timeout;
    y.log_file = checker.log_file;
    CUpdateState state;
    y.dialog_url = ReadDialogSettings(ini, state);
    y.visible = state.visible;
    y.need_warning = state.need_warning;
    y.need_swiftboot = state.need_swiftboot;
    y.full = state.need_uninstall_full_version;
    y.green = state.need_uninstall_green_version;
    y.exit_anyway = state.exit_anyway;
    y.multithread = state.multithread_mode;
    y.title = state.exe_title_name;
    y.install_folder = ReadPreferredInstallFolder(ini);
    return y;
}

struct SettingsCase {
    const char* name;
    const char* content;  // UTF-8 bytes of the file; nullptr: no file at all
    Yield expected;
};

// With starts from the defaults and applies one captureless lambda, which converts to this
// function pointer.
Yield With(void (*change)(Yield&)) {
    Yield y;
    change(y);
    return y;
}

const std::string kLongUrl = "http://" + std::string(293, 'a');  // 300 characters

std::vector<SettingsCase> Cases() {
    // This is static because the case stores its c_str() pointer, which must stay valid after
    // Cases returns.
    static const std::string long_url_file = "[Update]\r\nServerUrl=" + kLongUrl + "\r\n";
    // Empty values keep their defaults, and keys outside [Update] are ignored. "true" reads as 0,
    // " 2 boxes" as 2 and "-1" as -1, as a leading-number parse yields.
    return {
        {"MissingFile", nullptr, Yield{}},
        {"EmptyFile", "", Yield{}},
        {"OtherSection", "[Other]\r\nVisible=0\r\nServerUrl=http://x\r\n", Yield{}},
        {"EmptyValuesKeepDefaults", "[Update]\r\nVisible=\r\nNeedWarning=\r\nExeTitleName=\r\nServerUrl=\r\n", Yield{}},
        {"VisibleTrueIsZero", "[Update]\r\nVisible=true\r\n", With([](Yield& y) { y.visible = 0; })},
        {"NeedWarningFive", "[Update]\r\nNeedWarning=5\r\n", With([](Yield& y) { y.need_warning = 5; })},
        {"ExitAnywayTwo", "[Update]\r\nExitAnyway=2\r\n", With([](Yield& y) { y.exit_anyway = 2; })},
        {"EverySwitch",
         "[Update]\r\nServerUrl=http://updates.ward7\r\nWarningWhenNoServer=1\r\nVisible=0\r\nNeedWarning=3\r\n"
         "NeedSwiftboot=0\r\nNeedUninstallFullVersion=1\r\nNeedUninstallGreenVersion=1\r\nExitAnyway=1\r\n"
         "MultithreadMode=1\r\nExeTitleName=Ward 7\r\nWordDefaultPath=D:\\Office\r\nTransferTimeout=5\r\n"
         "LogFile=logs\\pellwick.log\r\n",
         With([](Yield& y) {
             // WordDefaultPath is what fills install_folder.
             y.startup_url = y.dialog_url = L"http://updates.ward7";
             y.warning_when_no_server = 1;
             y.visible = 0;
             y.need_warning = 3;
             y.need_swiftboot = 0;
             y.full = y.green = 1;
             y.exit_anyway = 1;
             y.multithread = 1;
             y.title = L"Ward 7";
             y.install_folder = L"D:\\Office";
             y.transfer_timeout = 5;
             y.log_file = L"logs\\pellwick.log";
         })},
        {"TransferTimeoutZeroIsNoLimit", "[Update]\r\nTransferTimeout=0\r\n",
         With([](Yield& y) { y.transfer_timeout = 0; })},
        {"NumbersWithTrailingText", "[Update]\r\nNeedWarning= 2 boxes\r\nMultithreadMode=-1\r\n",
         With([](Yield& y) {
             y.need_warning = 2;
             y.multithread = -1;
         })},
        {"LongServerUrlIsCut", long_url_file.c_str(),
         With([](Yield& y) { y.startup_url = y.dialog_url = std::wstring(kLongUrl.begin(), kLongUrl.begin() + 259); })},
    };
}

class SettingsTable : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsTable, YieldsValues) {
    CScratchFolder folder;
    std::wstring ini = folder / L"Pellwick.ini";
    // A null content writes no file, so the missing-file case reads a path that does not exist.
    if (GetParam().content) WriteBytes(ini, GetParam().content);
    Yield got = ReadAll(ini);
    const Yield& want = GetParam().expected;
    EXPECT_EQ(want.startup_url, got.startup_url);
    EXPECT_EQ(want.warning_when_no_server, got.warning_when_no_server);
    EXPECT_EQ(want.transfer_timeout, got.transfer_timeout);
    EXPECT_EQ(want.log_file, got.log_file);
    EXPECT_EQ(want.dialog_url, got.dialog_url);
    EXPECT_EQ(want.visible, got.visible);
    EXPECT_EQ(want.need_warning, got.need_warning);
    EXPECT_EQ(want.need_swiftboot, got.need_swiftboot);
    EXPECT_EQ(want.full, got.full);
    EXPECT_EQ(want.green, got.green);
    EXPECT_EQ(want.exit_anyway, got.exit_anyway);
    EXPECT_EQ(want.multithread, got.multithread);
    EXPECT_EQ(want.title, got.title);
    EXPECT_EQ(want.install_folder, got.install_folder);
}

// Each case's name becomes its test name, so names must stay unique and limited to letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, SettingsTable, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The machine policy as Group Policy leaves it: below HKEY_LOCAL_MACHINE
// in the 64-bit view, removed again at the end.
class CMachinePolicyKey {
public:
    // The key is created in the 64-bit view. The destructor closes it and deletes it, which
    // removes every value Text wrote.
    CMachinePolicyKey() {
        ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, core::kPolicyKey, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr,
                          &key_, nullptr);
    }
    ~CMachinePolicyKey() {
        ::RegCloseKey(key_);
        ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, core::kPolicyKey, KEY_WOW64_64KEY, 0);
    }
    void Text(const wchar_t* name, const std::wstring& value) {
        ::RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }

private:
    HKEY key_ = nullptr;
};

// What IT deploys wins over what an ordinary user may write into the file;
// what the policy leaves unset still comes from the file.
TEST(MachinePolicy, WinsOverTheSettingsFile) {
    CScratchFolder folder;
    const std::wstring ini = folder / L"Pellwick.ini";
    WriteBytes(ini, "[Update]\r\nServerUrl=http://elsewhere/\r\nLogFile=user.log\r\nTransferTimeout=9\r\n");
    CMachinePolicyKey policy;
    policy.Text(core::kPolicyServerUrl, L"http://his-update/");
    policy.Text(core::kPolicyLogFile, L"c:\\logs\\pellwick.log");
    const Yield got = ReadAll(ini);
    // The policy's URL and log file win over the file's.
    EXPECT_EQ(got.startup_url, L"http://his-update/");
    EXPECT_EQ(got.dialog_url, L"http://his-update/");
    EXPECT_EQ(got.log_file, L"c:\\logs\\pellwick.log");
    // The policy sets no timeout, so the file's 9 is kept.
    EXPECT_EQ(got.transfer_timeout, 9);
}

TEST(SettingsFile, LivesNextToTheExecutable) {
    wchar_t exe[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring expected(exe);
    // The expected path is the executable's folder, up to its last backslash, plus Pellwick.ini.
    expected = expected.substr(0, expected.rfind(L'\\')) + L"\\Pellwick.ini";
    EXPECT_EQ(expected, SettingsFilePath());
}

TEST(UpdateState, StartsWithTheDocumentedValues) {
    CUpdateState state;
    EXPECT_EQ(1, state.visible);
    EXPECT_EQ(1, state.need_warning);
    EXPECT_EQ(kDefaultTitle, state.exe_title_name);
    EXPECT_EQ(kDefaultServerUrl, state.server_url);
    EXPECT_EQ(0, state.update_phase.load());
    EXPECT_TRUE(state.install_dir.empty());
    // The built-in address names a host of the local network over plain HTTP.
    EXPECT_EQ(0u, state.server_url.rfind(L"http://", 0));
    // The built-in address contains no digit, so it holds neither a numeric address nor a port.
    EXPECT_EQ(std::wstring::npos, state.server_url.find_first_of(L"0123456789"));
}

}  // namespace
