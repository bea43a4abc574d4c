// What the update operations may change in the window: the value column of a
// row of one of the three lists, and the position of the progress bar. Worker
// threads call it too; the window implementation sends the standard
// list-view and progress messages to the dialog's controls.
#pragma once
#include <string>

enum class DisplayList { kStatus, kTime, kTransfer };

class CProgressDisplay {
public:
    virtual ~CProgressDisplay() = default;
    // Rows are counted from 1, as the window's layout counts them.
    virtual void SetRowText(DisplayList list, int row, const std::wstring& text) = 0;
    virtual void SetBarPos(int pos) = 0;
};
