// A report-view list whose rows can never be selected, focused by the mouse
// or used for a context menu: the mouse buttons are swallowed before the
// list control sees them. Attach subclasses an existing control.
#pragma once
#include <windows.h>
#include <string>

class CNoSelectListCtrl {
public:
    CNoSelectListCtrl() = default;
    ~CNoSelectListCtrl();
    CNoSelectListCtrl(const CNoSelectListCtrl&) = delete;
    CNoSelectListCtrl& operator=(const CNoSelectListCtrl&) = delete;

    void Attach(HWND list);
    HWND Handle() const { return list_; }

    void SetBkColor(COLORREF color) const;
    void InsertColumn(int index, const wchar_t* title, int width) const;
    // Appends a row with the text of its first column.
    void InsertRow(int index, const std::wstring& label) const;
    void SetItemText(int row, int column, const std::wstring& text) const;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    HWND list_ = nullptr;
    WNDPROC base_proc_ = nullptr;
};
