// The dialog's timers, started and stopped only here, so that a timer
// message that no running timer sent (another program of the desktop may
// post one) is told apart and ignored: a forged completion timer must not
// run the completion steps in the middle of a download.
#pragma once
#include <windows.h>

void StartDialogTimer(HWND dialog, UINT timer_id, UINT period_ms);
void StopDialogTimer(HWND dialog, UINT timer_id);
// True while the timer is started and not stopped.
bool IsDialogTimerRunning(UINT_PTR timer_id);
