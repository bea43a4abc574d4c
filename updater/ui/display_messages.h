// The messages through which CControlDisplay asks the dialog's thread to act
// on the dialog: a worker thread may neither own a message box of the
// dialog's window nor start its timers. The dialog's window procedure hands
// every message to HandleDisplayMessage first.
#pragma once
#include <windows.h>

constexpr UINT kMsgShowMessage = WM_APP + 1;   // lParam: CMessageRequest*; result: the answer
constexpr UINT kMsgEnableButton = WM_APP + 2;  // wParam: control id; lParam: nonzero to enable
constexpr UINT kMsgStartTimer = WM_APP + 3;    // wParam: timer id; lParam: period in ms

struct CMessageRequest {
    const wchar_t* text;
    const wchar_t* caption;
    UINT type;
};

// Acts on one of the messages above and stores its result; false for any
// other message.
bool HandleDisplayMessage(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
