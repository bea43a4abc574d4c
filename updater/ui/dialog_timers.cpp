/*
 * Records which timer identifiers were started and not stopped, so that timer messages can be
 * checked against timers this program itself started.
 */
#include "updater/ui/dialog_timers.h"

#include <atomic>

namespace {

// The dialog's timers have the identifiers 1 to 4; one dialog per process.
constexpr UINT kTimerSlots = 8;
// Atomic, so that a flag can be read on one thread while another sets it.
std::atomic<bool> g_running[kTimerSlots];

}  // namespace

void StartDialogTimer(HWND dialog, UINT timer_id, UINT period_ms) {
    // An identifier of 8 or more still gets its timer but never counts as running.
    if (timer_id < kTimerSlots) g_running[timer_id].store(true);
    ::SetTimer(dialog, timer_id, period_ms, nullptr);
}

void StopDialogTimer(HWND dialog, UINT timer_id) {
    ::KillTimer(dialog, timer_id);
    if (timer_id < kTimerSlots) g_running[timer_id].store(false);
}

bool IsDialogTimerRunning(UINT_PTR timer_id) { return timer_id < kTimerSlots && g_running[timer_id].load(); }
