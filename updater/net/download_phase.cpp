#include "updater/net/download_phase.h"

#include <windows.h>
#include <vector>
#include "core/download_split.h"
#include "updater/app/update_state.h"
#include "updater/app/log.h"
#include "updater/app/machine_policy.h"
#include "updater/lists/list_document.h"
#include "updater/net/download_workers.h"
#include "updater/net/held_transfers.h"
#include "framework/file.h"
#include "updater/lists/file_system.h"
#include "updater/system/folder_removal.h"
#include "updater/system/private_folder.h"
#include "updater/system/process_control.h"

namespace {

// The work folder of an installed suite's update is this run's own: one an
// earlier run of this user made keeps only the bytes of broken-off transfers
// that this download continues; any other (another user may have made one
// of that name, below a drive root, with files or links of theirs in it) is
// made anew. false when that cannot be done. A new installation's folder is
// not emptied, since it may hold what is not the run's to remove: what it
// holds is recorded instead, so that a failed installation takes away only
// what the run made.
bool PrepareTargetFolder(CUpdateState& state) {
    std::wstring folder = state.install_dir;
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    if (state.suite_missing == 1) {
        // Never another account's folder, with that account's files and rights.
        if (fw::PathExists(folder) && !IsOwnedByThisRun(folder)) {
            Log(L"new installation: %ls was made by another account and is not taken over: no download",
                folder.c_str());
            return false;
        }
        state.new_install.Take(state.install_dir);
        std::vector<std::wstring> made;
        CreateInstallFolder(state.install_dir, ReadMachinePolicy().locked_suite, made);
        state.new_install.NoteMadeFolders(made);
        return true;
    }
    if (IsOwnPrivateFolder(folder)) {
        EmptyFolderBut(folder, HeldTransferFiles(state));
        return true;
    }
    // Another user's work folder (a run of theirs broken off) is theirs:
    // left alone, and this run takes a folder of its own beside it.
    if (fw::PathExists(folder) && !IsOwnedByThisRun(folder)) {
        const std::wstring own = folder + L"." + CurrentUserSidText();
        Log(L"work folder: %ls belongs to another account and is left alone: this run uses %ls", folder.c_str(),
            own.c_str());
        folder = own;
        state.install_dir = own + L"\\";
        if (IsOwnPrivateFolder(folder)) {
            EmptyFolderBut(folder, HeldTransferFiles(state));
            return true;
        }
    }
    if (fw::PathExists(folder)) RemoveFolderTree(folder);
    if (fw::PathExists(folder) || !CreatePrivateFolder(folder)) {
        Log(L"work folder: %ls cannot be emptied and made anew as this run's own (error %lu): no download",
            folder.c_str(), ::GetLastError());
        return false;
    }
    return true;
}

void DispatchPending() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// The list's entries as plain data for the workers. An engine error while
// loading or reading counts as a list that did not load.
bool LoadDownloadList(CUpdateState& state, const std::wstring& list_path) {
    try {
        IXMLDOMDocument* doc = state.list_docs[0].Get();
        if (!doc || !LoadListDocument(doc, list_path)) return false;
        state.download_nodes = FileElements(doc);
        const long n = state.download_nodes ? NodeCount(state.download_nodes.Get()) : 0;
        if (n <= 0) return false;
        state.download_entries.assign(n, DownloadListEntry());
        for (long i = 0; i < n; ++i) {
            auto node = NodeAt(state.download_nodes.Get(), i);
            auto element = node ? AsElement(node.Get()) : fw::CComRef<IXMLDOMElement>();
            if (!element) continue;
            DownloadListEntry& entry = state.download_entries[i];
            entry.has_path = GetStringAttribute(element.Get(), L"Path", entry.path);
            std::wstring length;
            if (GetStringAttribute(element.Get(), L"Length", length)) entry.length = length;
            std::wstring md5;
            if (GetStringAttribute(element.Get(), L"MD5", md5)) entry.md5 = md5;
            std::wstring sha256;
            if (GetStringAttribute(element.Get(), L"SHA256", sha256)) entry.sha256 = sha256;
        }
        return true;
    } catch (const fw::CComError&) {
        return false;
    }
}

void ReportUnloadableList(CUpdateState& state) {
    if (state.need_warning == 2 || state.need_warning == 3)
        state.checker.display->ShowMessage(
            L"下载过程发生文件操作失败错误,导致升级失败。\r\n 可能的原因有:1 下载目录的磁盘是否存在。\r\n 2 "
            L"C盘是否有写保护禁止写入文件.\r\n 点击确认将退出程序",
            L"错误", MB_OK);
}

bool AllWorkersDone(const CUpdateState& state) {
    for (const auto& flag : state.worker_state)
        if (flag.load() != 1) return false;
    return true;
}

// Blocks on the workers and the thread's message queue together, serving
// every message, until all five have finished or one has failed.
void WaitForWorkers(CUpdateState& state) {
    while (!AllWorkersDone(state) && !state.download_failed.load()) {
        std::vector<HANDLE> running;
        for (const auto& thread : state.worker_threads)
            if (thread.IsStarted() && thread.Wait(0) == WAIT_TIMEOUT) running.push_back(thread.Get());
        // Every thread ended without all flags: nothing more will come.
        if (running.empty()) break;
        const DWORD woke = ::MsgWaitForMultipleObjects(static_cast<DWORD>(running.size()), running.data(), FALSE,
                                                      INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0 + running.size()) DispatchPending();
    }
    DispatchPending();
}

void StartFiveWorkers(CUpdateState& state) {
    const int32_t n = static_cast<int32_t>(state.download_entries.size());
    std::vector<core::EntryLength> lengths;
    lengths.reserve(n);
    for (const DownloadListEntry& entry : state.download_entries) lengths.push_back(entry.length);
    int32_t counts[core::kDownloadWorkers];
    core::WorkerRun runs[core::kDownloadWorkers];
    if (core::SplitDownloadList(lengths, counts) == 1)
        core::RunsFromCounts(counts, n, runs);
    else
        core::FallbackRuns(n, runs);

    for (int w = 0; w < core::kDownloadWorkers; ++w) {
        state.worker_ranges[w] = WorkerRange{&state, w + 1, runs[w].first, runs[w].last};
        state.worker_state[w].store(0);
    }
    for (int w = 0; w < core::kDownloadWorkers; ++w) {
        // A worker that cannot be started fails the download: its range
        // would never arrive, and the others are asked to stop.
        if (!state.worker_threads[w].Start(DownloadRangeWorker, &state.worker_ranges[w])) {
            ReportFailedDownload(state);
            return;
        }
    }
}

}  // namespace

bool StartDownloadPhase(CUpdateState& state, std::wstring list_path) {
    if (!LoadDownloadList(state, list_path)) {
        ReportUnloadableList(state);
        return false;
    }
    Log(L"decision: %lu entries into %ls, %ls, %ls", static_cast<unsigned long>(state.download_entries.size()), state.install_dir.c_str(),
        state.big_list_flag == 1 ? L"package mode" : L"plain mode",
        state.multithread_mode ? L"five workers" : L"one worker");
    KillSuiteProcesses();
    if (!PrepareTargetFolder(state)) {
        ReportFailedDownload(state);
        return true;
    }
    state.checker.files_total.store(0);
    state.checker.download_counter.store(0);
    state.update_phase.store(kPhaseDownloading);

    if (!state.multithread_mode) {
        if (!state.helper_thread.Start(DownloadListWorker, &state)) ReportFailedDownload(state);
        return true;
    }
    StartFiveWorkers(state);
    WaitForWorkers(state);
    if (!AllWorkersDone(state)) return true;
    ShowDownloadEnded(state);
    if (state.after_download) state.after_download(state);
    return true;
}
