#include "updater/app/pellwick_app.h"

#include <windows.h>
#include <commctrl.h>
#include <string>
#include "core/paths.h"
#include "core/server_address.h"
#include "updater/app/browser_control.h"
#include "updater/app/globals.h"
#include "updater/app/log.h"
#include "updater/app/settings.h"
#include "updater/app/update_state.h"
#include "updater/check/desktop_check.h"
#include "updater/lists/placement.h"
#include "updater/ui/pellwick_dlg.h"

namespace {

// Shown once, at the last start that tries to finish a restore.
const wchar_t kRestoreGivenUpBox[] =
    L"     上次更新未能恢复完成,部分文件仍被占用!\r\n\r\n请联系信息科处理后再使用His程序.";

}  // namespace

BOOL CPellwickApp::InitInstance() {
    // IT's check of the desktop changes nothing and runs beside any run.
    if (WantsDesktopCheck(::GetCommandLineW())) {
        check_result_ = RunDesktopCheck(ProgramFolder());
        return FALSE;
    }
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), 0xFF};
    ::InitCommonControlsEx(&controls);

    // A second instance ends silently; the first one goes on undisturbed.
    // One run per desktop, whichever session or account starts it (a
    // scheduled task, a second remote-desktop session): two would play or
    // write the same journal. Another account's instance denies us its
    // mutex; a system without the global namespace has only the session's.
    const std::wstring global_name = std::wstring(L"Global\\") + kSingleInstanceMutexName;
    g_single_instance_mutex = ::CreateMutexW(nullptr, FALSE, global_name.c_str());
    DWORD error = ::GetLastError();
    if (!g_single_instance_mutex && error != ERROR_ACCESS_DENIED) {
        g_single_instance_mutex = ::CreateMutexW(nullptr, FALSE, kSingleInstanceMutexName);
        error = ::GetLastError();
    }
    if (!g_single_instance_mutex || error == ERROR_ALREADY_EXISTS) return FALSE;

    const std::wstring program_folder = ProgramFolder();
    // Read before the registration, so that the log holds it.
    server_url = ReadStartupSettings(checker);
    ApplyRunSettings(checker);
    Log(L"start: %ls, process %lu", ExecutablePath().c_str(), ::GetCurrentProcessId());
    LogSettings(SettingsFilePath(), server_url, checker);
    // Before anything else touches the suite, and whether or not a server
    // answers: a suite left half-placed by a run that ended part-way is
    // put back to the release it was.
    bool restore_given_up = false;
    RecoverInterruptedPlacement(&restore_given_up);
    if (restore_given_up)
        ::MessageBoxW(nullptr, kRestoreGivenUpBox, L"提示", MB_OK | MB_ICONWARNING | MB_TOPMOST);
    RegisterBrowserControl(core::CutAtLastBackslash(program_folder));

    if (server_url.empty()) server_url = kDefaultServerUrl;
    server_url = core::NormaliseServerUrl(server_url);

    std::wstring server_version, local_version;
    if (checker.CheckServerVersion(server_url, server_version, local_version)) {
        // The update runs inside the modal dialog; its result does not matter.
        CPellwickDlg dialog;
        dialog.handle_slot = &main_window;
        dialog.DoModal();
    } else {
        Log(L"outcome: nothing to update");
    }
    return FALSE;
}

int CPellwickApp::ExitInstance() {
    if (check_result_ >= 0) return check_result_;
    Log(L"end");
    if (g_single_instance_mutex) {
        ::CloseHandle(g_single_instance_mutex);
        g_single_instance_mutex = nullptr;
    }
    return fw::CWinAppBase::ExitInstance();
}

void CPellwickApp::ReportUnhandled(const std::wstring& description) {
    if (!WantsErrorNotices(ReadNeedWarning(checker.settings_folder + L"\\Pellwick.ini"))) return;
    const std::wstring text = L"自动升级出错,升级没有完成。\r\n" + description;
    ::MessageBoxW(main_window, text.c_str(), L"错误", MB_ICONERROR | MB_OK);
}
