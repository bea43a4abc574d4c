// The driver of one update run on the dialog's thread: the update sequence
// started by the IDOK command, the four timers that carry the run to its
// end, the verification after an update of an installed suite, the restore
// of the release it was when its automation server does not start, and the
// removal of a new installation whose server does not start.
#pragma once
#include <windows.h>
#include "updater/app/update_state.h"
#include "updater/ui/dialog_timers.h"
#include "updater/ui/progress_display.h"

// The dialog's timers, each with a period of 1000 ms.
enum DialogTimer : UINT { kTimerComplete = 1, kTimerWaitPlacing = 2, kTimerStart = 3, kTimerClock = 4 };

class CUpdateDriver {
public:
    // dialog is the window whose timers drive the run and which the run ends.
    CUpdateDriver(CUpdateState& state, CProgressDisplay& display, HWND dialog)
        : state_(state), display_(display), dialog_(dialog) {}
    CUpdateDriver(const CUpdateDriver&) = delete;
    CUpdateDriver& operator=(const CUpdateDriver&) = delete;

    // The IDOK command. The sequence runs once per dialog: a later IDOK
    // (the hidden default button answers Return too) does nothing.
    void OnStartUpdate();
    // The window timer message; timers other than 1 to 4 are left alone. The
    // caller passes every timer on to the default handling afterwards.
    void OnTimer(UINT_PTR timer_id);
    // After an update of an installed suite: the automation server must start.
    void VerifyUpdate();
    // Removes what a new installation whose server cannot be started made;
    // first is shown before the removal, second after it.
    void RollBackInstallation(const wchar_t* first, const wchar_t* second);
    // Puts an updated suite whose server cannot be started back to the
    // release it was, with its registration; true when wholly done.
    bool RestorePreviousRelease();

private:
    void RunSequence();
    void ShowNothingToDo();
    void WaitForListRetrieval();
    void ShowElapsedTime();
    void WaitForPlacing();
    void Complete();
    void CompleteNewInstallation();
    void ShowSuccess();
    void StopTimer(UINT timer_id) { StopDialogTimer(dialog_, timer_id); }
    void EndRun() { ::EndDialog(dialog_, IDCANCEL); }
    void SetDetail(const wchar_t* text) { display_.SetRowText(DisplayList::kStatus, 4, text); }
    void SetRemaining(const wchar_t* text) { display_.SetRowText(DisplayList::kTime, 2, text); }
    void DeleteListFile() const;

    CUpdateState& state_;
    CProgressDisplay& display_;
    HWND dialog_;
    bool sequence_started_ = false;
};
