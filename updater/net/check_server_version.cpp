// The first contact with the update server: its version text, its copy of
// the settings file, and the verdict on the installed suite.
#include <windows.h>
#include "core/paths.h"
#include "core/server_address.h"
#include "core/version_text.h"
#include "framework/file.h"
#include "updater/app/log.h"
#include "updater/app/machine_policy.h"
#include "updater/app/settings.h"
#include "updater/app/update_checker.h"
#include "updater/net/download_file.h"
#include "updater/net/transfer_lane.h"
#include "updater/net/version_file.h"
#include "updater/system/suite_location.h"

const wchar_t kNoServerWarning[] =
    L"获取自动升级服务器地址失败!\r\n请确认网络是否通畅,\r\n或者联系计算机中心确认升级服务器是否开启。";
const wchar_t kNoUsableKeyWarning[] =
    L"本机策略要求升级版本经过签名验证,\r\n但签名密钥缺失或无法使用!\r\n请联系信息科处理。";

namespace {

const wchar_t kNotFound[] = L"没有找到";

int ReportNoServer(const CUpdateChecker& checker, const wchar_t* text = kNoServerWarning) {
    if (checker.warning_when_no_server > 0) ::MessageBoxW(nullptr, text, L"错误", MB_ICONERROR | MB_OK);
    return 0;
}

// Whether the server at url answers with a version text: one typing error
// in a server's settings copy must not send every desktop to a name that
// never answers, with no way back.
bool ServerAnswers(const std::wstring& url) {
    const std::wstring probe = TempFolder() + L"productinfo_probe.txt";
    const bool answers = DownloadBounded(url + L"//software//Brivanta//productinfo.txt", probe, kVersionTextLimit) == 0;
    ::DeleteFileW(probe.c_str());
    return answers;
}

// A server copy of the settings replaces the local file only when it names
// a server, and one other than this run's only once that server has given
// its version text; anything else (an error page, an empty file, a server
// that does not answer) is thrown away and the local file kept.
void TakeOverServerSettings(const std::wstring& server_copy, const std::wstring& settings_file,
                            const std::wstring& server_url) {
    wchar_t url[260] = {};
    ::GetPrivateProfileStringW(L"Update", L"ServerUrl", L"", url, 260, server_copy.c_str());
    if (url[0] == L'\0') {
        Log(L"server settings: no ServerUrl in the server's copy, ignored");
        ::DeleteFileW(server_copy.c_str());
        return;
    }
    const std::wstring named = core::NormaliseServerUrl(url);
    if (core::LowerAscii(named) != core::LowerAscii(server_url) && !ServerAnswers(named)) {
        Log(L"server settings: the server's copy names %ls, which gives no version text: ignored, the local file kept",
            named.c_str());
        ::DeleteFileW(server_copy.c_str());
        return;
    }
    // The copy lies in the user's own temporary folder, often on another
    // volume; where this user may not write the settings file (IT locked the
    // program folder) the local file stays, and so does the run.
    if (::MoveFileExW(server_copy.c_str(), settings_file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
        Log(L"server settings: taken over");
        return;
    }
    Log(L"server settings: not taken over, %ls cannot be replaced by this user (error %lu): the local file kept",
        settings_file.c_str(), ::GetLastError());
    ::DeleteFileW(server_copy.c_str());
}

const char kSignedVersionText[] = "software/Brivanta/productinfo.txt";
const char kSignedSettingsCopy[] = "software/Pellwick.ini";

// A signed release's settings copy: the one the manifest names must have
// arrived as named (otherwise the server is unusable); one the manifest does
// not name is never taken (fetched turns false). Always usable for an
// unsigned run.
bool SignedSettingsCopyUsable(const CReleaseTrust& release, bool& fetched, const std::wstring& server_copy) {
    if (!release.IsSigned()) return true;
    std::wstring why;
    if (!release.Names(kSignedSettingsCopy)) {
        if (fetched) {
            Log(L"server settings: the server's copy is not in the signed release manifest: ignored");
            ::DeleteFileW(server_copy.c_str());
            fetched = false;
        }
        return true;
    }
    if (!fetched) why = L"the settings copy that the signed release manifest names did not arrive";
    if (fetched && release.Matches(kSignedSettingsCopy, server_copy, why)) return true;
    Log(L"server check: %ls: server unusable, nothing to do", why.c_str());
    ::DeleteFileW(server_copy.c_str());
    return false;
}

}  // namespace

int CUpdateChecker::CheckServerVersion(std::wstring server_url, std::wstring& server_version,
                                       std::wstring& local_version) {
    // With release keys on this desktop nothing of the server is used before
    // its signed manifest has been checked.
    CTransferLane lane;
    std::wstring why;
    release_refused = false;
    const core::MachinePolicy policy = ReadMachinePolicy();
    const TrustVerdict trust = release.Establish(policy, settings_folder, server_url, why);
    if (trust == TrustVerdict::kNoUsableKey && policy.require_signed) {
        // Not the server's fault: no release can pass until IT mends the keys.
        release_refused = true;
        Log(L"server check: %ls: the machine policy requires signed releases, every release refused, nothing to do",
            why.c_str());
        return ReportNoServer(*this, kNoUsableKeyWarning);
    }
    if (trust != TrustVerdict::kTrusted) {
        release_refused = true;
        Log(L"server check: %ls: the release cannot be trusted, server unusable, nothing to do", why.c_str());
        return ReportNoServer(*this);
    }
    const std::wstring temp_copy = TempFolder() + L"productinfo.txt";
    if (DownloadBounded(server_url + L"//software//Brivanta//productinfo.txt", temp_copy, kVersionTextLimit) == -1) {
        Log(L"server check: no version text from %ls: server unreachable, nothing to do", server_url.c_str());
        return ReportNoServer(*this);
    }
    if (!release.Matches(kSignedVersionText, temp_copy, why)) {
        release_refused = true;
        Log(L"server check: %ls: server unusable, nothing to do", why.c_str());
        ::DeleteFileW(temp_copy.c_str());
        return ReportNoServer(*this);
    }

    const std::wstring settings_file = settings_folder + L"\\Pellwick.ini";
    // Fetched where this user may always write: the program folder may be
    // locked to administrators.
    const std::wstring server_copy = TempFolder() + L"Pellwick2.ini";
    bool copy_fetched =
        DownloadBounded(server_url + L"//software//Pellwick.ini", server_copy, kSettingsCopyLimit) == 0;
    if (!SignedSettingsCopyUsable(release, copy_fetched, server_copy)) {
        release_refused = true;
        ::DeleteFileW(temp_copy.c_str());
        return ReportNoServer(*this);
    }
    if (copy_fetched) TakeOverServerSettings(server_copy, settings_file, server_url);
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
