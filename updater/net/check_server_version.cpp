// The first contact with the update server: its version text, its copy of
// the settings file, and the verdict on the installed suite.
#include <windows.h>
#include "core/paths.h"
#include "core/version_text.h"
#include "framework/file.h"
#include "updater/app/log.h"
#include "updater/app/settings.h"
#include "updater/app/update_checker.h"
#include "updater/net/download_file.h"
#include "updater/net/version_file.h"
#include "updater/system/suite_location.h"

namespace {

const wchar_t kNotFound[] = L"没有找到";

int ReportNoServer(const CUpdateChecker& checker) {
    if (checker.warning_when_no_server > 0)
        ::MessageBoxW(nullptr,
                      L"获取自动升级服务器地址失败!\r\n请确认网络是否通畅,\r\n或者联系计算机中心确认升级服务器是否开启。",
                      L"错误", MB_ICONERROR | MB_OK);
    return 0;
}

// A server copy of the settings replaces the local file only when it names
// a server; anything else (an error page, an empty file) is thrown away.
void TakeOverServerSettings(const std::wstring& server_copy, const std::wstring& settings_file) {
    wchar_t url[260] = {};
    ::GetPrivateProfileStringW(L"Update", L"ServerUrl", L"", url, 260, server_copy.c_str());
    if (url[0] != L'\0') {
        const BOOL moved = ::MoveFileExW(server_copy.c_str(), settings_file.c_str(), MOVEFILE_REPLACE_EXISTING);
        Log(L"server settings: taken over%ls", moved ? L"" : L" - failed: the local file could not be replaced");
    } else {
        Log(L"server settings: no ServerUrl in the server's copy, ignored");
        ::DeleteFileW(server_copy.c_str());
    }
}

}  // namespace

int CUpdateChecker::CheckServerVersion(std::wstring server_url, std::wstring& server_version,
                                       std::wstring& local_version) {
    const std::wstring temp_copy = TempFolder() + L"productinfo.txt";
    if (DownloadFile(server_url + L"//software//Brivanta//productinfo.txt", temp_copy) == -1) {
        Log(L"server check: no version text from %ls: server unreachable, nothing to do", server_url.c_str());
        return ReportNoServer(*this);
    }

    const std::wstring settings_file = settings_folder + L"\\Pellwick.ini";
    const std::wstring server_copy = settings_folder + L"\\Pellwick2.ini";
    if (DownloadFile(server_url + L"//software//Pellwick.ini", server_copy) == 0)
        TakeOverServerSettings(server_copy, settings_file);
    // Only the warning switch and the run settings matter now; the address
    // of this run stays.
    ReadStartupSettings(settings_file, *this);
    ApplyRunSettings(*this);

    std::wstring server_text;
    try {
        server_text = ReadVersionText(temp_copy);
        server_text_bytes = fw::CFile::ReadAll(temp_copy);
    } catch (const fw::CFileError&) {
        // The copy vanished or is locked: as good as no answer from the server.
        Log(L"server check: the version text %ls cannot be read: nothing to do", temp_copy.c_str());
        return ReportNoServer(*this);
    }
    server_version = core::VersionDisplayForm(server_text);
    local_version = kNotFound;

    std::wstring suite_exe;
    if (!FindSuiteExecutable(suite_exe)) {
        Log(L"server check: server \"%ls\", suite not found: new installation needed", server_version.c_str());
        return 1;
    }
    const std::wstring installed_file = core::CutAtLastBackslash(core::CutAtLastBackslash(suite_exe)) +
                                        L"\\productinfo.txt";
    std::wstring installed_text;
    bool readable = fw::FileExists(installed_file);
    if (readable) {
        try {
            installed_text = ReadVersionText(installed_file);
        } catch (const fw::CFileError&) {
            readable = false;  // says as little as a missing version file
        }
    }
    if (!readable) {
        Log(L"server check: server \"%ls\", no version text in the suite (%ls): update needed",
            server_version.c_str(), suite_exe.c_str());
        ::DeleteFileW(temp_copy.c_str());
        return 1;
    }
    local_version = core::VersionDisplayForm(installed_text);

    int newer = core::IsServerVersionNewer(server_text, installed_text);
    Log(L"server check: server \"%ls\", installed \"%ls\" (%ls): %ls", server_version.c_str(),
        local_version.c_str(), suite_exe.c_str(), newer ? L"update needed" : L"up to date");
    ::DeleteFileW(temp_copy.c_str());
    return newer;
}
