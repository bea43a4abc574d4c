#include <windows.h>

#include "core/paths.h"
#include "framework/com.h"
#include "updater/app/log.h"
#include "updater/app/globals.h"
#include "updater/driver/suite_server.h"
#include "updater/driver/update_driver.h"
#include "updater/net/worker_stop.h"
#include "updater/system/app_data_cleanup.h"
#include "updater/system/process_control.h"
#include "updater/system/registration.h"
#include "updater/system/shortcuts.h"
#include "updater/system/suite_location.h"

namespace {

const wchar_t kCaptionNotice[] = L"提示";
const wchar_t kSuccessBox[] = L"     更新成功!\r\n\r\n请按确定退出更新程序.";
const wchar_t kServerFailedBox[] = L"     更新失败,启动Office服务失败.!\r\n\r\n请按确定退出更新程序.";
const wchar_t kQuickStartName[] = L"医疗版3.0快速启动";

bool WantsMessageBox(int need_warning) { return need_warning == 1 || need_warning == 3; }

}  // namespace

void CUpdateDriver::Complete() {
    SetRemaining(L"02:00 分钟");
    display_.SetBarPos(75);
    StopTimer(kTimerComplete);
    // Normally ended by now; the run must not leave a worker behind.
    StopWorkers(state_);
    if (g_tessaly_registered == 0) {
        SetDetail(L"正在注册组件");
        RegisterComponents(state_, display_);
    }
    display_.SetBarPos(80);
    RemoveSwiftbootShortcuts();
    CleanAppDataFolder();
    if (state_.suite_missing == 1) {
        CompleteNewInstallation();
        return;
    }
    ShowSuccess();
    EndRun();
}

void CUpdateDriver::CompleteNewInstallation() {
    if (state_.need_swiftboot) {
        SetDetail(L"正在添加快捷启动方式");
        std::wstring suite_executable;
        FindSuiteExecutable(suite_executable);
        const std::wstring root =
            core::CutAtLastBackslash(core::CutAtLastBackslash(core::LowerAscii(suite_executable)));
        CreateStartupShortcut(root + L"\\program\\swiftboot.exe", kQuickStartName);
    }
    display_.SetBarPos(85);
    SetRemaining(L"01:00 分钟");

    fw::CComApartment apartment;
    fw::CComRef<IDispatch> server = CreateSuiteServer();
    if (server) {
        ShowSuccess();
    } else {
        SetDetail(L"更新失败,启动Office服务失败!");
        KillSuiteProcesses();
        RollBackInstallation(L"因为安装失败,正在卸载安装的版本!", L"卸载成功!");
        Log(L"outcome: verification failed, the new installation's automation server does not start: rolled back");
        if (WantsMessageBox(state_.need_warning))
            ::MessageBoxW(dialog_, kServerFailedBox, kCaptionNotice, MB_OK);
    }
    server.Reset();
    EndRun();
}

void CUpdateDriver::ShowSuccess() {
    Log(L"outcome: success");
    SetRemaining(L"00:00 分钟");
    display_.SetBarPos(100);
    SetDetail(L"更新成功,启动Office服务成功!");
    KillSuiteProcesses();
    if (WantsMessageBox(state_.need_warning))
        ::MessageBoxW(dialog_, kSuccessBox, kCaptionNotice, MB_ICONINFORMATION | MB_OK);
}
