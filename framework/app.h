// The application object: one instance per program, driven by the entry
// point. InitInstance runs the program; its result says whether a message
// loop should follow (the updater never wants one). ExitInstance gives the
// exit code.
#pragma once
#include <windows.h>

namespace fw {

class CWinAppBase {
public:
    CWinAppBase();
    virtual ~CWinAppBase();
    CWinAppBase(const CWinAppBase&) = delete;
    CWinAppBase& operator=(const CWinAppBase&) = delete;

    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance() { return 0; }

    // Runs InitInstance, a message loop if it asked for one, then ExitInstance.
    int Run();

    HINSTANCE instance = nullptr;
    HWND main_window = nullptr;

    static CWinAppBase* Current();
};

}  // namespace fw
