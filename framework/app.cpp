#include "framework/app.h"

namespace fw {

namespace {
CWinAppBase* g_current_app = nullptr;
}

CWinAppBase::CWinAppBase() : instance(::GetModuleHandleW(nullptr)) { g_current_app = this; }

CWinAppBase::~CWinAppBase() {
    if (g_current_app == this) g_current_app = nullptr;
}

CWinAppBase* CWinAppBase::Current() { return g_current_app; }

int CWinAppBase::Run() {
    if (InitInstance()) {
        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    return ExitInstance();
}

}  // namespace fw
