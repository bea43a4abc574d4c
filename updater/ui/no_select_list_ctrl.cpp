/*
 * Subclasses a list-view control so that mouse clicks never reach it, while column, row, colour
 * and text calls are sent to it directly. Attach stores the object in a window property and swaps
 * in WindowProc, which finds the object through that property and hands every other message to the
 * saved procedure. Whichever comes first, the destructor or WM_NCDESTROY, restores the procedure
 * and removes the property.
 */
#include "updater/ui/no_select_list_ctrl.h"

#include <commctrl.h>

namespace {
const wchar_t kOwnerProperty[] = L"Pellwick.NoSelectList";
}

CNoSelectListCtrl::~CNoSelectListCtrl() {
    // Restores only a live window whose procedure WM_NCDESTROY has not already restored; that step
    // clears base_proc_.
    if (list_ && ::IsWindow(list_) && base_proc_) {
        ::SetWindowLongPtrW(list_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base_proc_));
        ::RemovePropW(list_, kOwnerProperty);
    }
}

void CNoSelectListCtrl::Attach(HWND list) {
    list_ = list;
    if (!list_) return;
    ::SetPropW(list_, kOwnerProperty, this);
    base_proc_ = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(list_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CNoSelectListCtrl::WindowProc)));
}

LRESULT CALLBACK CNoSelectListCtrl::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = static_cast<CNoSelectListCtrl*>(::GetPropW(window, kOwnerProperty));
    // Once the property is removed, a message without an owner goes to the default procedure.
    if (!self) return ::DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        // Left and right clicks, single or double, are swallowed, so the mouse never selects or
        // focuses a row.
        return 0;
    case WM_NCDESTROY: {
        // The saved procedure is copied before the members are cleared, because this final message
        // still has to reach it.
        const WNDPROC base = self->base_proc_;
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
        ::RemovePropW(window, kOwnerProperty);
        // Cleared so that the destructor does not restore again on a destroyed window.
        self->base_proc_ = nullptr;
        self->list_ = nullptr;
        return ::CallWindowProcW(base, window, message, wparam, lparam);
    }
    default:
        return ::CallWindowProcW(self->base_proc_, window, message, wparam, lparam);
    }
}

void CNoSelectListCtrl::SetBkColor(COLORREF color) const {
    ::SendMessageW(list_, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(color));
}

void CNoSelectListCtrl::InsertColumn(int index, const wchar_t* title, int width) const {
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.pszText = const_cast<wchar_t*>(title);
    column.cx = width;
    column.iSubItem = index;
    ::SendMessageW(list_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
}

void CNoSelectListCtrl::InsertRow(int index, const std::wstring& label) const {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // Only the label column is set here; the other columns are filled later through SetItemText.
    item.iItem = index;
    item.pszText = const_cast<wchar_t*>(label.c_str());
    ::SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void CNoSelectListCtrl::SetItemText(int row, int column, const std::wstring& text) const {
    LVITEMW item{};
    // Column 0 is the row's label; column 1 holds the value that the progress display writes.
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    ::SendMessageW(list_, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}
