// The progress display on the dialog and its own controls: the value column
// of the three lists, the position of the bar, and the dialog's message
// boxes, buttons, timers and closing. Messages are sent, not posted (except
// WM_CLOSE), so a worker thread's call returns once the dialog's thread has
// acted on it; that thread must keep dispatching messages while workers run.
#pragma once
#include <windows.h>
#include "updater/ui/display_messages.h"
#include "updater/ui/progress_display.h"

class CControlDisplay : public CProgressDisplay {
public:
    CControlDisplay(HWND dialog, HWND status_list, HWND time_list, HWND transfer_list, HWND progress)
        : dialog_(dialog), status_list_(status_list), time_list_(time_list), transfer_list_(transfer_list),
          progress_(progress) {}

    void SetRowText(DisplayList list, int row, const std::wstring& text) override;
    void SetBarPos(int pos) override;
    int ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned int type) override;
    int ShowOwnerlessMessage(const std::wstring& text, const std::wstring& caption, unsigned int type) override;
    void PostClose() override;
    void EnableButton(int control_id, bool enable) override;
    void StartTimer(unsigned int timer_id, unsigned int period_ms) override;
    // The window and its controls, once they exist.
    void Attach(HWND dialog, HWND status_list, HWND time_list, HWND transfer_list, HWND progress) {
        dialog_ = dialog;
        status_list_ = status_list;
        time_list_ = time_list;
        transfer_list_ = transfer_list;
        progress_ = progress;
    }
    // What the dialog's window procedure serves (HandleDisplayMessage).
    CDisplayRequests& Requests() { return requests_; }

private:
    HWND ListWindow(DisplayList list) const;

    HWND dialog_;
    HWND status_list_;
    HWND time_list_;
    HWND transfer_list_;
    HWND progress_;
    CDisplayRequests requests_;
};
