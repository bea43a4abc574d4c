#include "updater/check/desktop_check.h"

#include <windows.h>
#include <shellapi.h>
#include <string>
#include <vector>
#include "core/install_folder.h"
#include "core/machine_policy.h"
#include "core/paths.h"
#include "core/release_manifest.h"
#include "core/server_address.h"
#include "core/version_text.h"
#include "framework/file.h"
#include "framework/text.h"
#include "updater/app/log.h"
#include "updater/app/machine_policy.h"
#include "updater/app/settings.h"
#include "updater/app/update_checker.h"
#include "updater/app/update_state.h"
#include "updater/check/check_report.h"
#include "updater/lists/placement.h"
#include "updater/net/download_file.h"
#include "updater/net/release_state.h"
#include "updater/net/release_state_places.h"
#include "updater/net/release_trust.h"
#include "updater/net/version_file.h"
#include "updater/system/access_rights.h"
#include "updater/system/administrator.h"
#include "updater/system/private_folder.h"
#include "updater/system/suite_location.h"
#include "updater/system/windows_version.h"

namespace {

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

void ReportPolicy(CCheckReport& report, const core::MachinePolicy& policy, const std::vector<std::wstring>& problems) {
    report.Section(std::wstring(L"Machine policy (HKEY_LOCAL_MACHINE\\") + core::kPolicyKey + L")");
    if (!policy.Any() && problems.empty()) report.Sound(L"none: Pellwick.ini and the server's copy decide");
    if (policy.server_url) report.Sound(L"ServerUrl " + *policy.server_url);
    if (policy.require_signed) report.Sound(L"RequireSignedReleases 1: only signed releases");
    if (policy.release_keys) report.Sound(L"ReleaseKeys given");
    if (policy.log_file) report.Sound(L"LogFile " + *policy.log_file);
    if (policy.locked_suite) report.Sound(L"LockSuiteToAdministrators 1");
    for (const std::wstring& problem : problems) report.Warning(L"passed over: " + problem);
}

// Where ordinary users may write: the program's own folder and files, the
// key, the log's folder and the suite.
void ReportAccess(CCheckReport& report, const std::wstring& settings_folder, const std::wstring& log_path,
                  const std::wstring& suite_root, bool locked) {
    report.Section(L"What ordinary users can write (from the access lists)");
    const auto check = [&](const std::wstring& path, bool must_be_closed, const wchar_t* why) {
        if (!fw::PathExists(path)) return;
        const bool writable = OrdinaryUsersCanWrite(path);
        const std::wstring text = path + (writable ? L": writable by ordinary users" : L": not writable by them");
        if (writable && must_be_closed)
            report.Warning(text + L" (" + why + L")");
        else
            report.Sound(text);
    };
    check(settings_folder, true, L"Pellwick.exe could be replaced and run by the next user");
    check(SettingsFilePath(), true, L"the settings could be changed");
    check(settings_folder + L"\\" + kReleaseKeyFile, true, L"the key guards against the LAN only");
    if (!log_path.empty()) check(core::CutAtLastBackslash(log_path), false, L"");
    if (!suite_root.empty()) {
        check(suite_root, locked, L"the machine policy locks the suite to administrators");
        check(suite_root + L"\\program", locked, L"the machine policy locks the suite to administrators");
    }
}

void ReportKeys(CCheckReport& report, const core::MachinePolicy& policy, const std::wstring& settings_folder) {
    report.Section(L"Release keys");
    const std::wstring key_file = settings_folder + L"\\" + kReleaseKeyFile;
    const bool file = fw::PathExists(key_file);
    if (policy.release_keys || policy.release_keys_unusable) {
        if (policy.release_keys_unusable && !policy.release_keys)
            report.Error(L"the machine policy's ReleaseKeys cannot be read as keys: every release is refused");
        else
            report.Sound(L"from the machine policy's ReleaseKeys");
        if (file) report.Sound(key_file + L" is ignored while the policy gives keys");
    } else if (file) {
        report.Sound(L"from " + key_file);
    } else if (policy.require_signed) {
        report.Error(L"the machine policy requires signed releases but gives no keys, and there is no " + key_file);
    } else {
        report.Warning(L"none: releases are not checked against a signature");
    }
}

void ReportAccepted(CCheckReport& report, const std::wstring& settings_folder) {
    report.Section(L"Newest accepted release");
    const CReleaseStatePlaces places = ReleaseStatePlaces(settings_folder, IsAdministrator());
    const std::pair<const wchar_t*, std::wstring> named[] = {
        {L"machine-wide", places.machine}, {L"this user", places.user}, {L"beside the program", places.beside_program}};
    for (const auto& place : named) {
        if (place.second.empty()) continue;
        bool damaged = false;
        const std::optional<int64_t> time = ReadNewestAccepted(place.second, damaged);
        const std::wstring text = std::wstring(place.first) + L": " + place.second + L": ";
        if (damaged)
            report.Warning(text + L"damaged, counts as none");
        else
            report.Sound(text + (time ? Wide(core::FormatUtcTime(*time)) : L"none"));
    }
}

void ReportWorkFolders(CCheckReport& report) {
    report.Section(L"Work folders");
    bool any = false;
    for (const wchar_t* drive : core::kDriveCandidates) {
        for (const std::wstring& folder :
             {std::wstring(drive) + L"\\E198EAB7", std::wstring(drive) + L"\\E198EAB7." + CurrentUserSidText()}) {
            if (!fw::FolderExists(folder)) continue;
            any = true;
            report.Sound(folder + (IsOwnedByThisRun(folder) ? L": this account's" : L": another account's, left to it"));
        }
    }
    if (!any) report.Sound(L"none");
}

void ReportJournal(CCheckReport& report, const std::wstring& suite_root) {
    report.Section(L"Suite and placement journal");
    if (suite_root.empty()) {
        report.Sound(L"no suite registered: a run installs it");
        return;
    }
    report.Sound(L"suite at " + suite_root);
    fw::CFileFind find;
    bool any = false;
    for (bool more = find.FindFile(suite_root + L"\\*"); more; more = find.FindNextFile()) {
        if (!find.IsDirectory() || !IsJournalFolderName(find.FileName())) continue;
        any = true;
        const std::wstring folder = suite_root + L"\\" + find.FileName();
        if (fw::FileExists(folder + L"\\journal.txt"))
            report.Warning(folder + L": a placement journal the next start plays (a run was broken off)");
        else
            report.Sound(folder + L": kept, no journal in it");
    }
    if (!any) report.Sound(L"no placement journal");
}

void ReportServer(CCheckReport& report, const core::MachinePolicy& policy, const std::wstring& settings_folder,
                  const std::wstring& server_url) {
    report.Section(L"Server " + server_url);
    const std::wstring probe = TempFolder() + L"pellwick-check-productinfo.txt";
    if (DownloadBounded(server_url + L"//software//Brivanta//productinfo.txt", probe, kVersionTextLimit) != 0) {
        report.Error(L"gives no version text: no run can update");
        ::DeleteFileW(probe.c_str());
        return;
    }
    try {
        report.Sound(L"version text " + core::VersionDisplayForm(ReadVersionText(probe)));
    } catch (const fw::CFileError&) {
        report.Error(L"its version text cannot be read");
    }
    ::DeleteFileW(probe.c_str());
    CReleaseTrust trust;
    std::wstring why;
    if (trust.Establish(policy, settings_folder, server_url, why, false) != TrustVerdict::kTrusted) {
        report.Error(L"its release is refused: " + why);
    } else if (trust.IsSigned()) {
        const core::ReleaseManifest& manifest = trust.Manifest();
        report.Sound(L"its release verifies: version " + Wide(manifest.version) + L", published " +
                     Wide(core::FormatUtcTime(manifest.published)) + L", expires " +
                     Wide(core::FormatUtcTime(*manifest.expires)));
    } else {
        report.Sound(L"its release is not checked (an unsigned desktop)");
    }
}

}  // namespace

bool WantsDesktopCheck(const wchar_t* command_line) {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(command_line, &count);
    if (!arguments) return false;
    bool wanted = false;
    for (int i = 1; i < count; ++i)
        wanted = wanted || core::LowerAscii(arguments[i]) == L"/check";
    ::LocalFree(arguments);
    return wanted;
}

int RunDesktopCheck(const std::wstring& settings_folder) {
    CCheckReport report;
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    report.Section(fw::Format(L"Pellwick desktop check, %04u-%02u-%02u %02u:%02u", now.wYear, now.wMonth, now.wDay,
                              now.wHour, now.wMinute));
    report.Sound(L"program " + ExecutablePath());
    report.Sound(L"account " + CurrentUserSidText() + (IsAdministrator() ? L", an administrator" : L", not an administrator") +
                 (IsWindows64Bit() ? L", 64-bit Windows" : L", 32-bit Windows"));

    std::vector<std::wstring> problems;
    const core::MachinePolicy policy = ReadMachinePolicy(&problems);
    ReportPolicy(report, policy, problems);

    CUpdateChecker checker;
    checker.settings_folder = settings_folder;
    std::wstring server_url = ReadStartupSettings(settings_folder + L"\\Pellwick.ini", checker);
    if (server_url.empty()) server_url = kDefaultServerUrl;
    server_url = core::NormaliseServerUrl(server_url);
    report.Section(L"Settings");
    report.Sound(settings_folder + L"\\Pellwick.ini" +
                 (fw::FileExists(settings_folder + L"\\Pellwick.ini") ? L"" : L" (missing: defaults)"));
    report.Sound(L"server " + server_url + (policy.server_url ? L" (machine policy)" : L""));
    const std::wstring log_path = ResolveLogPath(checker.log_file, settings_folder);
    report.Sound(L"log " + (log_path.empty() ? std::wstring(L"none") : log_path));

    ReportKeys(report, policy, settings_folder);
    std::wstring executable;
    FindSuiteExecutable(executable);
    const std::wstring suite_root =
        executable.empty() ? std::wstring()
                           : core::CutAtLastBackslash(core::CutAtLastBackslash(core::LowerAscii(executable)));
    ReportAccess(report, settings_folder, log_path, suite_root, policy.locked_suite);
    ReportAccepted(report, settings_folder);
    ReportWorkFolders(report);
    ReportJournal(report, suite_root);
    ReportServer(report, policy, settings_folder, server_url);

    const std::wstring file = TempFolder() + L"Pellwick-check.txt";
    DeliverReport(report.Text() + L"report: " + file + L"\r\n", file);
    return report.ExitCode();
}
