// The application object: one instance per program, driven by the entry
// point. InitInstance runs the program; its result says whether a message
// loop should follow (the updater never wants one). ExitInstance gives the
// exit code.
#pragma once
#include <windows.h>
#include <string>

namespace fw {

class CWinAppBase {
public:
    CWinAppBase();
    virtual ~CWinAppBase();
    CWinAppBase(const CWinAppBase&) = delete;
    CWinAppBase& operator=(const CWinAppBase&) = delete;

    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance() { return 0; }
    // Tells of an exception that reached the entry point or a worker thread's
    // start (framework/unhandled.h); may be called on any thread. The default
    // tells nobody.
    virtual void ReportUnhandled(const std::wstring& description) { (void)description; }

    // Runs InitInstance, a message loop if it asked for one, then ExitInstance.
    // An exception out of them is reported and ends the run in order:
    // ExitInstance still runs, and the result is fw::kProgramFailed.
    int Run();

    HINSTANCE instance = nullptr;
    HWND main_window = nullptr;

    static CWinAppBase* Current();
};

}  // namespace fw
