#include "updater/net/download_workers.h"

#include <cwchar>
#include <string>
#include "core/download_paths.h"
#include "framework/file.h"
#include "updater/app/update_state.h"
#include "updater/app/log.h"
#include "updater/archive/extract_all.h"
#include "updater/lists/file_system.h"
#include "updater/lists/placement.h"
#include "updater/net/download_file.h"
#include "updater/net/transfer_lane.h"
#include "updater/system/folder_removal.h"

namespace {

std::wstring Items(int count) { return std::to_wstring(count) + L"个"; }

// Milliseconds between two clock readings from their time-of-day fields
// alone: a transfer across midnight comes out negative.
int DurationMillis(const SYSTEMTIME& t0, const SYSTEMTIME& t1) {
    return (((t1.wHour - t0.wHour) * 60 + (t1.wMinute - t0.wMinute)) * 60 + (t1.wSecond - t0.wSecond)) * 1000 +
           (t1.wMilliseconds - t0.wMilliseconds);
}

void ShowProgress(CUpdateState& state, int done, int total) {
    if (total <= 0) return;
    state.checker.display->SetRowText(DisplayList::kStatus, 4, L"下载完成" + std::to_wstring(done * 100 / total) + L" %");
    state.checker.display->SetBarPos(done * 30 / total + 25);
}

// The sums cover every worker since the last refresh; they are read, shown
// and reset under the one lock that every addition takes too. With no
// measurable time the rate is undefined: the text and the sums stay.
void AddSpeedSample(CUpdateState& state, int32_t i, int bytes, int millis) {
    fw::CLockGuard lock(state.speed_lock);
    state.speed_bytes.store(state.speed_bytes.load() + bytes);
    state.speed_millis.store(state.speed_millis.load() + millis);
    if (i % 10 != 1 || state.speed_millis.load() == 0) return;
    const double rate = (state.speed_bytes.load() / 1024.0) / (state.speed_millis.load() / 1000.0);
    wchar_t text[64];
    if (rate > 1024)
        std::swprintf(text, 64, L"%.1f MB/S", rate / 1024);
    else
        std::swprintf(text, 64, L"%.1f KB/S", rate);
    state.checker.display->SetRowText(DisplayList::kTime, 3, text);
    state.speed_bytes.store(0);
    state.speed_millis.store(0);
}

// What the list entry proves: the plain file (an installed suite's core list,
// and plain mode) or the package itself (a new installation's package list).
struct EntryProof {
    const core::ListedFile* plain_file;
    const core::ListedFile* package;
    // Names the bytes of a broken-off transfer kept for the next attempt.
    const std::optional<std::wstring>& md5;
};

// The package into its own folder; false when it is not an archive that
// unpacked whole, or not the listed file, so that the plain file is fetched
// instead. A package of the plain file must have brought exactly that file.
bool FetchPackage(const core::EntryLocations& where, const EntryProof& proof) {
    // A package of a listed file is no larger than that file and a ZIP's
    // headers: a body that runs past it ends the transfer.
    const std::optional<core::ListedFile> bound =
        proof.plain_file ? std::optional<core::ListedFile>(core::PackageBoundOf(*proof.plain_file)) : std::nullopt;
    const core::ListedFile* package = proof.package ? proof.package : bound ? &*bound : nullptr;
    if (DownloadEntryFile(where.package_url, where.package_path, package, proof.md5) != 0) return false;
    if (proof.plain_file) {
        const ArchiveResult result = ExtractListedFile(where.package_path, where.target_path, *proof.plain_file);
        DeleteOwnFile(where.package_path);
        return result == kArchiveOk;
    }
    int failed_entries = 0;
    const ArchiveResult result = ExtractAll(where.package_path, where.target_folder, &failed_entries);
    DeleteOwnFile(where.package_path);
    return result != kArchiveCannotOpen && failed_entries == 0;
}

// Without a listed plain file (a package list's entry describes only the
// package) the plain file is taken as it comes.
int FetchPlain(const core::EntryLocations& where, const EntryProof& proof) {
    return DownloadEntryFile(where.entry_url, where.target_path, proof.plain_file, proof.md5);
}

}  // namespace

void ReportFailedDownload(CUpdateState& state) {
    Log(L"outcome: failed download");
    CProgressDisplay& display = *state.checker.display;
    if (state.need_warning == 2 || state.need_warning == 3)
        display.ShowMessage(L"升级失败,下载升级包过程有错!\n请确认网络没有断开!", L"错误", MB_OK);
    ::DeleteFileW(state.temp_list_file.c_str());
    display.SetRowText(DisplayList::kStatus, 3, L"升级失败,下载升级包过程有错!");
    state.download_failed.store(1);
    display.PostClose();
}

namespace {

// What the catch-all handler around a worker body does.
void ReportWorkerException(CUpdateState& state) {
    Log(L"outcome: failed download: the download list cannot be read");
    CProgressDisplay& display = *state.checker.display;
    if (state.need_warning == 2 || state.need_warning == 3)
        display.ShowMessage(L"升级失败,获取升级列表失败!\n请确认服务器配置正确!", L"错误", MB_OK);
    display.SetRowText(DisplayList::kStatus, 3, L"升级失败,获取升级列表失败!");
    ::DeleteFileW(state.temp_list_file.c_str());
    state.download_failed.store(1);
    display.PostClose();
}

int StartWorker(CUpdateState& state) {
    const int n = static_cast<int>(state.download_entries.size());
    CProgressDisplay& display = *state.checker.display;
    display.SetRowText(DisplayList::kStatus, 3, L"正在更新文件...");
    state.checker.files_total.store(n);
    display.SetRowText(DisplayList::kTransfer, 1, Items(0));
    display.SetRowText(DisplayList::kTransfer, 2, Items(n));
    return n;
}

}  // namespace

EntryOutcome TransferEntry(CUpdateState& state, int32_t i, WorkerKind kind) {
    if (i < 0 || static_cast<size_t>(i) >= state.download_entries.size()) return EntryOutcome::kDone;
    const DownloadListEntry& entry = state.download_entries[i];
    // An entry without Path is a list the worker cannot read at all.
    if (!entry.has_path) throw fw::CFileError(ERROR_INVALID_DATA, state.temp_list_file);

    const bool new_installation = state.suite_missing != 0;
    const bool package_mode = state.big_list_flag == 1;
    const core::EntryLocations where =
        core::LocateEntry(entry.path, state.install_dir, state.server_url, new_installation, package_mode);
    // The server decides the Path: nothing is written outside the download folder.
    if (!core::IsEntryInsideFolder(entry.path, new_installation, where, state.install_dir))
        return EntryOutcome::kFailed;

    if (!fw::FolderExists(where.target_folder)) CreateFolderPath(where.target_folder);
    const int n = static_cast<int>(state.download_entries.size());
    if (kind == WorkerKind::kList) ShowProgress(state, i, n);

    // A new installation in package mode downloads the package list, whose
    // entries describe the packages; every other list describes the files.
    // The lists' SHA-256 counts only for a signed release: without release
    // keys a desktop proves files as it always did.
    const bool signed_release = state.checker.release.IsSigned();
    const core::ListedFile listed = core::ListedFileOf(entry.length, entry.md5,
                                                       signed_release ? entry.sha256 : std::nullopt, signed_release);
    const bool lists_packages = new_installation && package_mode;
    // Bytes of a broken-off transfer wait in the work folder for the next
    // run; a new installation's folder is the suite's own, and a failed
    // installation takes away all it made, so nothing is kept there.
    const std::optional<std::wstring> resume_md5 = new_installation ? std::nullopt : entry.md5;
    const EntryProof proof{lists_packages ? nullptr : &listed, lists_packages ? &listed : nullptr, resume_md5};

    SYSTEMTIME t0;
    ::GetSystemTime(&t0);
    if (package_mode) {
        // A signed release never takes a file that nothing of it proves.
        const bool plain_provable = proof.plain_file || !signed_release;
        if (!FetchPackage(where, proof) && (!plain_provable || FetchPlain(where, proof) != 0)) {
            Log(L"file failed: %ls: neither the package nor the plain file arrived as listed",
                where.target_path.c_str());
            return EntryOutcome::kFailed;
        }
        Log(L"file downloaded: %ls", where.target_path.c_str());
    } else if (FetchPlain(where, proof) != 0) {
        // A failed transfer: placing the rest would mix two releases, and a
        // new installation without it is no installation.
        Log(L"file failed: %ls: not fetched as listed", where.target_path.c_str());
        return EntryOutcome::kFailed;
    } else {
        Log(L"file downloaded: %ls", where.target_path.c_str());
    }
    SYSTEMTIME t1;
    ::GetSystemTime(&t1);
    {
        fw::CLockGuard lock(state.proven_lock);
        // A package list's entry proves the package, not the file placed.
        state.proven_files[PlacementKey(where.target_path)] = proof.plain_file ? listed : core::ListedFile();
    }

    CProgressDisplay& display = *state.checker.display;
    const int done = kind == WorkerKind::kRange ? state.checker.download_counter.load() : i;
    const int total = kind == WorkerKind::kRange ? state.checker.files_total.load() : n;
    display.SetRowText(DisplayList::kTransfer, 1, Items(done));
    display.SetRowText(DisplayList::kTransfer, 2, Items(total - done));

    WIN32_FILE_ATTRIBUTE_DATA placed;
    if (::GetFileAttributesExW(where.target_path.c_str(), GetFileExInfoStandard, &placed))
        AddSpeedSample(state, i, static_cast<int>(placed.nFileSizeLow), DurationMillis(t0, t1));
    return EntryOutcome::kDone;
}

UINT DownloadRangeWorker(void* param) {
    const WorkerRange& range = *static_cast<WorkerRange*>(param);
    CUpdateState& state = *range.dialog;
    CTransferLane lane;
    try {
        StartWorker(state);
        for (int32_t i = range.first;; ++i) {
            if (state.stop_requested) return 0;
            if (i >= range.last + 1) {
                state.worker_state[range.worker_number - 1].store(1);
                return i == range.last + 1 ? 1 : 0;
            }
            const int total = state.checker.files_total.load();
            ShowProgress(state, state.checker.download_counter.fetch_add(1), total);
            if (TransferEntry(state, i, WorkerKind::kRange) == EntryOutcome::kFailed) {
                if (state.stop_requested) return 0;
                ReportFailedDownload(state);
                return 0;
            }
        }
    } catch (...) {
        ReportWorkerException(state);
        return static_cast<UINT>(-1);
    }
}

void ShowDownloadEnded(CUpdateState& state) {
    CProgressDisplay& display = *state.checker.display;
    display.SetRowText(DisplayList::kStatus, 3, L"下载升级包成功!");
    display.SetRowText(DisplayList::kTime, 2, L"02:00 分钟");
    display.SetRowText(DisplayList::kTransfer, 2, Items(0));
    display.EnableButton(IDOK, false);
    display.EnableButton(IDCANCEL, false);
    state.update_phase.store(kPhasePlacing);
}

UINT DownloadListWorker(void* param) {
    CUpdateState& state = *static_cast<CUpdateState*>(param);
    CTransferLane lane;
    try {
        const int n = StartWorker(state);
        for (int32_t i = 0; i <= n; ++i) {
            if (state.stop_requested) return 0;
            if (TransferEntry(state, i, WorkerKind::kList) == EntryOutcome::kFailed) {
                if (state.stop_requested) return 0;
                ReportFailedDownload(state);
                return 0;
            }
        }
    } catch (...) {
        ReportWorkerException(state);
        return static_cast<UINT>(-1);
    }
    if (state.stop_requested) return 0;
    ShowDownloadEnded(state);
    if (state.after_download) state.after_download(state);
    return 0;
}
