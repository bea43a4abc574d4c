// What the update operations may do to the window: change the value column of
// a row of one of the three lists and the position of the progress bar, show
// a message box owned by the dialog, close the dialog, enable or disable its
// buttons and start its timers. Worker threads call it too: the window
// implementation turns every call into a message to the dialog's thread, so
// nothing here touches the window from a worker directly.
#pragma once
#include <string>

enum class DisplayList { kStatus, kTime, kTransfer };

class CProgressDisplay {
public:
    virtual ~CProgressDisplay() = default;
    // Rows are counted from 1, as the window's layout counts them.
    virtual void SetRowText(DisplayList list, int row, const std::wstring& text) = 0;
    virtual void SetBarPos(int pos) = 0;
    // A message box owned by the dialog, shown by the dialog's thread; the
    // caller waits for the answer. type takes the MB_ flags of MessageBoxW,
    // the result is its IDOK, IDCANCEL, ... answer (0 when no box could be shown).
    virtual int ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned int type) = 0;
    // A message box without owner window (its own taskbar button), shown by
    // the calling thread, which waits for the answer.
    virtual int ShowOwnerlessMessage(const std::wstring& text, const std::wstring& caption, unsigned int type) = 0;
    // Posts WM_CLOSE to the dialog and returns at once; the close handler
    // decides what happens.
    virtual void PostClose() = 0;
    // Enables or disables the dialog's button with this control id (IDOK, IDCANCEL).
    virtual void EnableButton(int control_id, bool enable) = 0;
    // Starts (or restarts) the dialog's timer with this id.
    virtual void StartTimer(unsigned int timer_id, unsigned int period_ms) = 0;
};
