#include "updater/ui/control_display.h"

#include <commctrl.h>

HWND CControlDisplay::ListWindow(DisplayList list) const {
    switch (list) {
    case DisplayList::kStatus: return status_list_;
    case DisplayList::kTime: return time_list_;
    case DisplayList::kTransfer: return transfer_list_;
    }
    return nullptr;
}

void CControlDisplay::SetRowText(DisplayList list, int row, const std::wstring& text) {
    LVITEMW item{};
    item.iSubItem = 1;  // the value column; the first holds the label
    item.pszText = const_cast<wchar_t*>(text.c_str());
    ::SendMessageW(ListWindow(list), LVM_SETITEMTEXTW, static_cast<WPARAM>(row - 1), reinterpret_cast<LPARAM>(&item));
}

void CControlDisplay::SetBarPos(int pos) { ::SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(pos), 0); }
