// The program's only window: a modal dialog showing the versions, the status
// and detail lines, times, speed, amounts and a progress bar. It owns the
// update state that every worker thread receives, and the display through
// which the workers reach the window. It takes no input besides closing.
#pragma once
#include <windows.h>
#include <memory>
#include "framework/dialog.h"
#include "updater/app/update_state.h"
#include "updater/driver/update_driver.h"
#include "updater/ui/control_display.h"
#include "updater/ui/no_select_list_ctrl.h"

class CPellwickDlg : public fw::CDialog {
public:
    CPellwickDlg();

    CUpdateState state;
    // False leaves the update sequence unstarted: the window alone, for its tests.
    bool start_update = true;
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
    // The sequence and the timers; made once the window exists.
    std::unique_ptr<CUpdateDriver> driver_;
};
