#include "updater/net/worker_stop.h"

#include <algorithm>

#include "updater/app/update_state.h"
#include "updater/net/download_file.h"

namespace {

bool AllEnded(const CUpdateState& state) {
    for (const fw::CWorkerThread& worker : state.worker_threads)
        if (worker.IsStarted() && worker.Wait(0) == WAIT_TIMEOUT) return false;
    return state.helper_thread.Wait(0) != WAIT_TIMEOUT;
}

}  // namespace

bool StopWorkers(CUpdateState& state, DWORD bound_ms) {
    state.stop_requested.store(true);
    StopTransfers();
    const DWORD start = ::GetTickCount();
    while (!AllEnded(state)) {
        const DWORD waited = ::GetTickCount() - start;
        if (waited >= bound_ms) return false;
        // Only sent messages: a worker may be waiting for this thread to set
        // a row; posted ones (another close) wait for the dialog's loop.
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(bound_ms - waited, 20), QS_SENDMESSAGE);
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    return true;
}
