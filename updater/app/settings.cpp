#include "updater/app/settings.h"

#include <windows.h>
#include <vector>
#include "core/decimal.h"
#include "core/paths.h"
#include "updater/app/log.h"
#include "updater/app/machine_policy.h"
#include "updater/app/update_checker.h"
#include "updater/app/update_state.h"
#include "updater/net/download_file.h"

namespace {

const wchar_t kSection[] = L"Update";
// Buffer widths in characters; longer values are cut by the profile service.
const DWORD kShortWidth = 260;
const DWORD kLongWidth = 1024;

std::wstring ReadText(const std::wstring& ini, const wchar_t* key, DWORD width) {
    std::vector<wchar_t> buffer(width, L'\0');
    DWORD n = ::GetPrivateProfileStringW(kSection, key, L"", buffer.data(), width, ini.c_str());
    return std::wstring(buffer.data(), n);
}

void ReadInt(const std::wstring& ini, const wchar_t* key, DWORD width, int& value) {
    std::wstring text = ReadText(ini, key, width);
    if (!text.empty()) value = core::ParseDecimal(text);
}

// The machine policy wins over the file: an ordinary user may be able to
// write Pellwick.ini, never the policy.
std::wstring PolicyOr(const std::optional<std::wstring>& policy, const std::wstring& from_file) {
    return policy ? *policy : from_file;
}

}  // namespace

std::wstring ExecutablePath() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::wstring ProgramFolder() { return core::CutAtLastBackslash(ExecutablePath()); }

std::wstring SettingsFilePath() { return ProgramFolder() + L"\\Pellwick.ini"; }

std::wstring ReadStartupSettings(CUpdateChecker& checker) { return ReadStartupSettings(SettingsFilePath(), checker); }

std::wstring ReadStartupSettings(const std::wstring& ini, CUpdateChecker& checker) {
    const core::MachinePolicy policy = ReadMachinePolicy();
    std::wstring url = PolicyOr(policy.server_url, ReadText(ini, L"ServerUrl", kShortWidth));
    ReadInt(ini, L"WarningWhenNoServer", kShortWidth, checker.warning_when_no_server);
    ReadInt(ini, L"TransferTimeout", kShortWidth, checker.transfer_timeout);
    checker.log_file = PolicyOr(policy.log_file, ReadText(ini, L"LogFile", kShortWidth));
    return url;
}

void ApplyRunSettings(const CUpdateChecker& checker) {
    SetTransferTimeout(checker.transfer_timeout);
    OpenLog(ResolveLogPath(checker.log_file, checker.settings_folder));
}

void LogSettings(const std::wstring& ini, const std::wstring& server_url, const CUpdateChecker& checker) {
    Log(L"settings: %ls%ls: ServerUrl \"%ls\", WarningWhenNoServer %d, TransferTimeout %d, LogFile \"%ls\"",
        ini.c_str(), ::GetFileAttributesW(ini.c_str()) == INVALID_FILE_ATTRIBUTES ? L" (missing, defaults)" : L"",
        server_url.c_str(), checker.warning_when_no_server, checker.transfer_timeout, LogPath().c_str());
    std::vector<std::wstring> problems;
    const core::MachinePolicy policy = ReadMachinePolicy(&problems);
    if (policy.Any())
        Log(L"policy: HKEY_LOCAL_MACHINE\\%ls: ServerUrl \"%ls\", RequireSignedReleases %d, ReleaseKeys %ls, "
            L"LogFile \"%ls\", LockSuiteToAdministrators %d",
            core::kPolicyKey, policy.server_url ? policy.server_url->c_str() : L"", policy.require_signed ? 1 : 0,
            policy.release_keys ? L"given" : policy.release_keys_unusable ? L"unusable" : L"not given",
            policy.log_file ? policy.log_file->c_str() : L"", policy.locked_suite ? 1 : 0);
    for (const std::wstring& problem : problems) Log(L"policy: %ls", problem.c_str());
}

std::wstring ReadDialogSettings(CUpdateState& state) { return ReadDialogSettings(SettingsFilePath(), state); }

std::wstring ReadDialogSettings(const std::wstring& ini, CUpdateState& state) {
    std::wstring url = PolicyOr(ReadMachinePolicy().server_url, ReadText(ini, L"ServerUrl", kShortWidth));
    ReadInt(ini, L"Visible", kLongWidth, state.visible);
    ReadInt(ini, L"NeedWarning", kLongWidth, state.need_warning);
    ReadInt(ini, L"NeedSwiftboot", kLongWidth, state.need_swiftboot);
    ReadInt(ini, L"NeedUninstallFullVersion", kLongWidth, state.need_uninstall_full_version);
    ReadInt(ini, L"NeedUninstallGreenVersion", kLongWidth, state.need_uninstall_green_version);
    ReadInt(ini, L"ExitAnyway", kLongWidth, state.exit_anyway);
    ReadInt(ini, L"MultithreadMode", kLongWidth, state.multithread_mode);
    std::wstring title = ReadText(ini, L"ExeTitleName", kLongWidth);
    if (!title.empty()) state.exe_title_name = title;
    return url;
}

int ReadNeedWarning(const std::wstring& ini) {
    int need_warning = 1;
    ReadInt(ini, L"NeedWarning", kLongWidth, need_warning);
    return need_warning;
}

std::wstring ReadPreferredInstallFolder() { return ReadPreferredInstallFolder(SettingsFilePath()); }

std::wstring ReadPreferredInstallFolder(const std::wstring& ini) {
    return ReadText(ini, L"WordDefaultPath", kShortWidth);
}
