#include "framework/app.h"

#include "framework/unhandled.h"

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
    bool failed = false;
    try {
        if (InitInstance()) {
            MSG msg;
            while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
    } catch (...) {
        ReportCurrentException();
        failed = true;
    }
    int code = kProgramFailed;
    try {
        code = ExitInstance();
    } catch (...) {
        ReportCurrentException();
        failed = true;
    }
    return failed ? kProgramFailed : code;
}

}  // namespace fw
