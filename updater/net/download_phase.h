// The download phase: the download list loaded, the suite stopped, the
// work folder made anew as this run's own (or a new installation's folder
// recorded as it was), and the workers started over it.
#pragma once
#include <string>

class CUpdateState;

// list_path is the retrieved download list (temp_list_file). False when the
// list did not load or names no File entry: the failure message has been
// shown (need_warning 2 or 3) and the caller ends the dialog with the cancel
// result. Otherwise true: in single-thread mode right after the worker
// started; in multithread mode after the five workers ended, with the
// end-of-download actions and the post-download step done, or, when a worker
// failed or the work folder or a worker could not be made (download_failed,
// reported as a failed download), at once and without them.
bool StartDownloadPhase(CUpdateState& state, std::wstring list_path);
