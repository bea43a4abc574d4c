// The program's only window: a modal dialog showing the versions, the status
// and detail lines, times, speed, amounts and a progress bar. It owns the
// update state that every worker thread receives, and the display through
// which the workers reach the window. It takes no input besides closing.
#pragma once
#include <windows.h>
#include "framework/dialog.h"
#include "updater/app/update_state.h"
#include "updater/ui/control_display.h"
#include "updater/ui/no_select_list_ctrl.h"

// The dialog's timers, each with a period of 1000 ms.
enum DialogTimer : UINT { kTimerComplete = 1, kTimerWaitPlacing = 2, kTimerStart = 3, kTimerClock = 4 };

class CPellwickDlg : public fw::CDialog {
public:
    CPellwickDlg();

    CUpdateState state;
    // Valid from the dialog's initialisation on.
    CProgressDisplay& Display() { return display_; }

protected:
    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

private:
    void SetUpLists();
    void OnSysCommand(WPARAM command, LPARAM lparam);
    void OnPaint();
    void OnClose();
    // Tells the user why the run cannot go on and ends the dialog.
    void StopAtStart(const wchar_t* text);

    HICON icon_;
    HWND logo_top_ = nullptr;
    HWND logo_side_ = nullptr;
    CNoSelectListCtrl status_list_;
    CNoSelectListCtrl time_list_;
    CNoSelectListCtrl transfer_list_;
    HWND progress_ = nullptr;
    CControlDisplay display_{nullptr, nullptr, nullptr, nullptr, nullptr};
};
