#include "updater/ui/display_messages.h"

bool HandleDisplayMessage(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    switch (message) {
    case kMsgShowMessage: {
        const auto* request = reinterpret_cast<const CMessageRequest*>(lparam);
        result = ::MessageBoxW(dialog, request->text, request->caption, request->type);
        return true;
    }
    case kMsgEnableButton:
        result = ::EnableWindow(::GetDlgItem(dialog, static_cast<int>(wparam)), lparam != 0);
        return true;
    case kMsgStartTimer:
        result = ::SetTimer(dialog, static_cast<UINT_PTR>(wparam), static_cast<UINT>(lparam), nullptr);
        return true;
    default:
        return false;
    }
}
