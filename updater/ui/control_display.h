// The progress display on the dialog's own controls: the value column of the
// three lists and the position of the bar. Messages are sent, not posted, so
// a worker thread's call returns once the dialog's thread has applied it;
// that thread must keep dispatching messages while workers run.
#pragma once
#include <windows.h>
#include "updater/ui/progress_display.h"

class CControlDisplay : public CProgressDisplay {
public:
    CControlDisplay(HWND status_list, HWND time_list, HWND transfer_list, HWND progress)
        : status_list_(status_list), time_list_(time_list), transfer_list_(transfer_list), progress_(progress) {}

    void SetRowText(DisplayList list, int row, const std::wstring& text) override;
    void SetBarPos(int pos) override;

private:
    HWND ListWindow(DisplayList list) const;

    HWND status_list_;
    HWND time_list_;
    HWND transfer_list_;
    HWND progress_;
};
