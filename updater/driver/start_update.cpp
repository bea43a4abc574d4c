#include <windows.h>

#include "core/server_address.h"
#include "updater/app/globals.h"
#include "updater/app/log.h"
#include "updater/driver/probe_installation.h"
#include "updater/driver/update_driver.h"
#include "updater/net/download_phase.h"
#include "updater/net/retrieve_update_list.h"
#include "updater/system/after_download.h"
#include "updater/system/suite_removal.h"

namespace {

const wchar_t kCaptionNotice[] = L"提示";
const wchar_t kScanFailed[] = L"     更新失败,扫描出现异常.!\r\n\r\n请按确定退出更新程序.";

}  // namespace

void CUpdateDriver::OnStartUpdate() {
    if (sequence_started_) return;
    sequence_started_ = true;
    RunSequence();
}

void CUpdateDriver::RunSequence() {
    display_.SetRowText(DisplayList::kTime, 1, L"00:00 分钟");
    SetRemaining(L"05:00 分钟");
    StartDialogTimer(dialog_, kTimerClock, 1000);

    if (state_.need_uninstall_green_version && RemovePortableVersion(state_, display_)) {
        state_.suite_missing = 1;
        ProbeInstallation(state_, state_.server_url, false);
    }
    if (state_.need_uninstall_full_version && RemoveFullVersion(state_, display_)) {
        state_.suite_missing = 1;
        ProbeInstallation(state_, state_.server_url, false);
    }
    SetRemaining(L"04:00 分钟");
    display_.SetBarPos(5);

    state_.server_url = core::CompleteServerUrl(state_.server_url);
    state_.list_url = state_.server_url +
                      (state_.suite_missing ? L"software//FileList_All.xml" : L"software//FileList_Core.xml");
    state_.zip_list_url = state_.server_url + L"software//FileList_All_Zip.xml";

    std::wstring server_version;
    std::wstring local_version;
    if (!state_.checker.CheckServerVersion(state_.server_url, server_version, local_version)) {
        if (state_.checker.release_refused) {
            ShowReleaseRefused();
        } else {
            ShowNothingToDo();
        }
        return;
    }
    Log(L"decision: %ls", state_.suite_missing ? L"new installation" : L"update of the installed suite");
    display_.SetRowText(DisplayList::kStatus, 1, local_version);
    display_.SetRowText(DisplayList::kStatus, 2, server_version);
    display_.SetRowText(DisplayList::kStatus, 3,
                        state_.suite_missing ? L"正在下载需要更新的文件列表..." : L"正在扫描需要更新的文件...");

    if (state_.suite_missing) {
        RetrieveUpdateList(&state_);
    } else {
        WaitForListRetrieval();
    }
    if (g_list_state.load(std::memory_order_acquire) == kListFailed) {
        Log(L"outcome: the scan of the installed files failed");
        display_.SetRowText(DisplayList::kStatus, 3, L"扫描出现异常 升级失败");
        // Shown whatever NeedWarning says: the run ends without an update.
        ::MessageBoxW(dialog_, kScanFailed, kCaptionNotice, MB_ICONERROR | MB_OK);
        EndRun();
        return;
    }
    if (state_.checker.release_refused) {
        ShowReleaseRefused();
        return;
    }
    display_.SetRowText(DisplayList::kStatus, 3, state_.suite_missing ? L"列表获取完毕,准备下载" : L"扫描结束,准备下载");

    if (!state_.download_needed) {
        ShowNothingToDo();
        return;
    }
    state_.after_download = AfterDownload;
    // A list that does not load has been reported by the download phase.
    if (!StartDownloadPhase(state_, state_.temp_list_file)) {
        Log(L"outcome: the download list cannot be used");
        EndRun();
    }
}

// The warning, when asked for, has been shown where the refusal was found.
void CUpdateDriver::ShowReleaseRefused() {
    Log(L"outcome: the server's release is not the signed one: nothing fetched, nothing placed");
    display_.SetRowText(DisplayList::kStatus, 3, L"升级失败,升级服务器的文件未通过验证!");
    DeleteListFile();
    EndRun();
}

void CUpdateDriver::ShowNothingToDo() {
    Log(L"outcome: nothing to update");
    SetDetail(L"更新完毕...");
    SetDetail(L"更新成功!窗口将在1秒后关闭");
    DeleteListFile();
    StartDialogTimer(dialog_, kTimerComplete, 1000);
}

void CUpdateDriver::WaitForListRetrieval() {
    g_list_state.store(kListRunning, std::memory_order_release);
    fw::CWorkerThread retrieval;
    if (!retrieval.Start(RetrieveUpdateList, &state_)) {
        g_list_state.store(kListFailed, std::memory_order_release);
        return;
    }
    // The retrieval sends its texts to this thread's windows: keep serving
    // them until it signals its end. The thread's end counts as well, so an
    // exception that ended it early does not leave this loop waiting forever.
    HANDLE thread = retrieval.Get();
    while (g_list_state.load(std::memory_order_acquire) == kListRunning) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (g_list_state.load(std::memory_order_acquire) != kListRunning) break;
        if (::MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 &&
            g_list_state.load(std::memory_order_acquire) == kListRunning) {
            g_list_state.store(kListFailed, std::memory_order_release);
        }
    }
}

void CUpdateDriver::DeleteListFile() const {
    if (!state_.temp_list_file.empty()) ::DeleteFileW(state_.temp_list_file.c_str());
}
