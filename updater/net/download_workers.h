// The download workers: every entry of the download list fetched from the
// update server into the download folder, as a plain file or as a ZIP
// package unpacked on the spot, with the progress, speed and time texts kept
// current. Five range workers in multithread mode, one list worker otherwise.
#pragma once
#include <windows.h>
#include <cstdint>

class CUpdateState;

// The run of one multithread worker; first = last + 1 is an empty run.
struct WorkerRange {
    CUpdateState* dialog;
    int32_t worker_number;  // 1 to 5
    int32_t first;
    int32_t last;           // inclusive
};

// Thread procedure over a WorkerRange. Sets its worker_state flag and returns
// 1 when the run is done, 0 when first lies beyond last + 1 (flag set too) or
// an entry failed (flag not set), (UINT)-1 after an exception.
UINT DownloadRangeWorker(void* range);

// Thread procedure over the CUpdateState: every entry, then the
// end-of-download actions and AfterDownload. 0, or (UINT)-1 after an exception.
UINT DownloadListWorker(void* state);

// The end-of-download texts, the disabled buttons and phase 2; both the list
// worker and the download phase run them before AfterDownload.
void ShowDownloadEnded(CUpdateState& state);

// A download that failed (an entry, or the work folder that could not be
// made): logged, the failure box when need_warning is 2 or 3, the temporary
// list deleted, the status text, download_failed set and the window asked
// to close.
void ReportFailedDownload(CUpdateState& state);

// How one entry went: placed, or failed, after
// which the worker reports the failure and ends.
enum class EntryOutcome { kDone, kFailed };

// Who runs an entry: the texts of the list worker follow its own index, those
// of the range workers the shared counters.
enum class WorkerKind { kRange, kList };

// The per-entry procedure after the range worker's counter step: index i of
// download_entries (an index beyond the list is skipped). Raises
// fw::CFileError for an entry without Path: the list cannot be read.
EntryOutcome TransferEntry(CUpdateState& state, int32_t i, WorkerKind kind);
