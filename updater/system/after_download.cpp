/*
 * Runs once the downloads are done: stops the suite's processes, then takes one of two paths. A
 * new installation is finished at once with the runtime install, the service stub and completion
 * timer 1. An installed suite is handed to a copy thread and a runtime thread, whose results timer
 * 2 polls through g_copy_result and g_runtime_done.
 */
#include "updater/system/after_download.h"

#include "core/paths.h"
#include "updater/app/globals.h"
#include "updater/app/update_state.h"
#include "updater/lists/copy_thread.h"
#include "updater/system/process_control.h"
#include "updater/system/runtime_install.h"
#include "updater/system/stub_deployment.h"
#include "updater/system/suite_location.h"

namespace {

// Timer 1 completes a run, timer 2 waits for the copy and runtime threads.
const unsigned int kCompletionTimer = 1;
const unsigned int kPlacementTimer = 2;
const unsigned int kTimerPeriodMillis = 1000;

void Show(CUpdateState& state, const wchar_t* text) {
    if (state.checker.display) state.checker.display->SetRowText(DisplayList::kStatus, 3, text);
}

void StartTimer(CUpdateState& state, unsigned int timer_id) {
    if (state.checker.display) state.checker.display->StartTimer(timer_id, kTimerPeriodMillis);
}

}  // namespace

void AfterDownload(CUpdateState& state) {
    KillSuiteProcesses();
    // A value of 1 takes the new-installation path. InstallRuntime runs here on the calling
    // thread, and its result of 1 picks the success text.
    if (state.suite_missing == 1) {
        Show(state, L"安装所需的系统文件...");
        UINT runtime = InstallRuntime(&state);
        DeployServiceStub(state.install_dir + L"Program\\Zentor.exe");
        Show(state, runtime == 1 ? L"系统文件安装完毕!即将进行完整性分析..." : L"系统文件安装失败,窗口将在3秒关闭");
        ::DeleteFileW(state.temp_list_file.c_str());
        StartTimer(state, kCompletionTimer);
        return;
    }
    std::wstring executable;
    FindSuiteExecutable(executable);
    // Two cuts from the lower-cased executable path: "c:\x\program\a.exe" becomes "c:\x\program"
    // and then "c:\x".
    state.suite_root = core::CutAtLastBackslash(core::CutAtLastBackslash(core::LowerAscii(executable)));
    // Timer 2 is started before either thread, so it runs whatever their starts do.
    StartTimer(state, kPlacementTimer);
    Show(state, L"下载完毕,正在更新文件...");
    // A thread that cannot be started counts as the failure of its work:
    // timer 2 would otherwise wait for it for ever.
    if (!state.helper_thread.Start(CopyThread, &state)) g_copy_result.store(2, std::memory_order_release);
    fw::CWorkerThread runtime;
    if (!runtime.Start(InstallRuntime, &state)) g_runtime_done.store(1, std::memory_order_release);
}
