// A modal dialog from a dialog resource: the window procedure hands each
// message to the object, which answers through OnMessage. The few messages
// whose answer a dialog procedure returns directly (WM_QUERYDRAGICON and the
// like) are returned that way; every other answer goes to DWLP_MSGRESULT.
#pragma once
#include <windows.h>

namespace fw {

class CDialog {
public:
    explicit CDialog(UINT template_id) : template_id_(template_id) {}
    virtual ~CDialog() = default;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Runs the dialog until EndDialog; -1 when it could not be created.
    INT_PTR DoModal(HWND owner = nullptr);
    void EndDialog(INT_PTR result) const { ::EndDialog(hwnd_, result); }
    HWND Handle() const { return hwnd_; }
    HWND Item(int id) const { return ::GetDlgItem(hwnd_, id); }

    // When set, holds the window handle while the dialog exists (the
    // application's main window, for one).
    HWND* handle_slot = nullptr;

protected:
    // WM_INITDIALOG; true lets the system set the focus.
    virtual BOOL OnInitDialog() { return TRUE; }
    // True when the message was handled, with its answer in result; false
    // leaves it to the system's dialog handling.
    virtual bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

    HWND hwnd_ = nullptr;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    UINT template_id_;
};

}  // namespace fw
