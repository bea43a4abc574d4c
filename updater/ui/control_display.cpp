/*
 * Carries the progress display's calls to the dialog. List text and the bar position are sent
 * straight to the controls, while message boxes, button states and timers are queued in requests_
 * so that the dialog's thread acts on them. The closing message is posted; the ownerless box runs
 * on the calling thread.
 */
#include "updater/ui/control_display.h"

#include <commctrl.h>
#include "updater/ui/display_messages.h"

HWND CControlDisplay::ListWindow(DisplayList list) const {
    switch (list) {
    case DisplayList::kStatus: return status_list_;
    case DisplayList::kTime: return time_list_;
    case DisplayList::kTransfer: return transfer_list_;
    }
    // An unknown list gives no window, so the text message then reaches nothing.
    return nullptr;
}

void CControlDisplay::SetRowText(DisplayList list, int row, const std::wstring& text) {
    LVITEMW item{};
    item.iSubItem = 1;  // the value column; the first holds the label
    item.pszText = const_cast<wchar_t*>(text.c_str());
    ::SendMessageW(ListWindow(list), LVM_SETITEMTEXTW, static_cast<WPARAM>(row - 1), reinterpret_cast<LPARAM>(&item));
}

void CControlDisplay::SetBarPos(int pos) { ::SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(pos), 0); }

int CControlDisplay::ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned int type) {
    CDisplayRequest request;
    request.kind = CDisplayRequest::Kind::kMessage;
    request.text = text;
    request.caption = caption;
    request.type = type;
    // The answer is 0 when the dialog was gone before it took the request up.
    return static_cast<int>(requests_.Run(dialog_, request));
}

int CControlDisplay::ShowOwnerlessMessage(const std::wstring& text, const std::wstring& caption, unsigned int type) {
    // Without an owner the box needs no dialog thread and runs on the caller's thread.
    return ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), type);
}

// Posted, so the call returns before the dialog has closed.
void CControlDisplay::PostClose() { ::PostMessageW(dialog_, WM_CLOSE, 0, 0); }

void CControlDisplay::EnableButton(int control_id, bool enable) {
    CDisplayRequest request;
    request.kind = CDisplayRequest::Kind::kEnableButton;
    request.control_id = control_id;
    request.enable = enable;
    requests_.Run(dialog_, request);
}

void CControlDisplay::StartTimer(unsigned int timer_id, unsigned int period_ms) {
    CDisplayRequest request;
    request.kind = CDisplayRequest::Kind::kStartTimer;
    request.timer_id = timer_id;
    request.period_ms = period_ms;
    requests_.Run(dialog_, request);
}
