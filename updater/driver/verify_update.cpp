#include <windows.h>

#include "core/paths.h"
#include "framework/com.h"
#include "framework/file.h"
#include "updater/app/log.h"
#include "updater/driver/suite_server.h"
#include "updater/driver/update_driver.h"
#include "updater/net/version_file.h"
#include "updater/system/folder_removal.h"
#include "updater/system/process_control.h"
#include "updater/system/suite_location.h"

namespace {

const wchar_t kCaptionNotice[] = L"提示";
const wchar_t kServerFailedBox[] = L"     更新失败,启动Office服务失败.!\r\n\r\n请按确定退出更新程序.";

}  // namespace

void CUpdateDriver::VerifyUpdate() {
    SetDetail(L"更新完毕,正在检测更新是否成功...");
    state_.update_phase.store(kPhasePlacing);
    // The work folder with the downloaded and unpacked packages.
    std::wstring work_folder = state_.install_dir;
    while (!work_folder.empty() && work_folder.back() == L'\\') work_folder.pop_back();
    if (!work_folder.empty() && fw::PathExists(work_folder)) RemoveFolderTree(work_folder);

    fw::CComApartment apartment;
    fw::CComRef<IDispatch> server = CreateSuiteServer();
    if (!server) {
        SetDetail(L"更新失败,启动Office服务失败!");
        KillSuiteProcesses();
        // Not an uninstallation: the suite that worked before the run comes back.
        const bool whole = RestorePreviousRelease();
        Log(L"outcome: verification failed, the suite's automation server does not start: %ls",
            whole ? L"the earlier release restored" : L"restore incomplete, finished at the next start");
        if (state_.need_warning == 1 || state_.need_warning == 3)
            ::MessageBoxW(dialog_, kServerFailedBox, kCaptionNotice, MB_OK);
        DeleteListFile();
        EndRun();
        return;
    }
    // The new release stands before its version is recorded: a run ended
    // after this point never puts the old files back under the new version.
    if (!state_.placement.Commit()) {
        server.Reset();
        KillSuiteProcesses();
        const bool whole = RestorePreviousRelease();
        Log(L"outcome: placement not committed: %ls",
            whole ? L"the earlier release restored" : L"restore incomplete, finished at the next start");
        DeleteListFile();
        EndRun();
        return;
    }
    std::wstring suite_executable;
    FindSuiteExecutable(suite_executable);
    const std::wstring root =
        core::CutAtLastBackslash(core::CutAtLastBackslash(core::LowerAscii(suite_executable)));
    const bool recorded =
        !root.empty() && RecordVersion(state_.checker.server_text_bytes,
                                       state_.server_url + L"software//Brivanta//productinfo.txt",
                                       root + L"\\productinfo.txt");
    SetDetail(recorded ? L"更新成功!即将进行完整性分析..." : L"更新版本文件失败!窗口将在3秒后关闭");
    KillSuiteProcesses();
    StartDialogTimer(dialog_, kTimerComplete, 1000);
    DeleteListFile();
}
