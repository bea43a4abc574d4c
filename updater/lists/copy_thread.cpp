#include "updater/lists/copy_thread.h"

#include "framework/lock.h"
#include "updater/app/globals.h"
#include "updater/app/update_state.h"

namespace {

// A plain file that never arrived leaves the download incomplete: placing
// the rest would mix two releases in the suite, so nothing is placed.
bool DownloadIncomplete(CUpdateState& state) {
    fw::CLockGuard hold(state.unfetched_lock);
    return !state.unfetched_files.empty();
}

}  // namespace

UINT CopyThread(void* param) {
    CUpdateState& state = *static_cast<CUpdateState*>(param);
    CUpdateChecker& checker = state.checker;
    int result = 2;
    try {
        checker.files_counter = 0;
        // Without the suite's folder the copy would land in the drive's root.
        if (!state.suite_root.empty() && !DownloadIncomplete(state))
            result = checker.CopyFolder(state.install_dir + L"brivanta\\", state.suite_root);
        if (checker.display) checker.display->SetRowText(DisplayList::kStatus, 4, L"");
        checker.files_counter = 0;
    } catch (...) {
        result = 2;
    }
    g_copy_result.store(result == 1 ? 1 : 2, std::memory_order_release);
    return static_cast<UINT>(result);
}
