#include "updater/app/pellwick_app.h"

#include "updater/app/globals.h"

BOOL CPellwickApp::InitInstance() {
    g_single_instance_mutex = ::CreateMutexW(nullptr, FALSE, kSingleInstanceMutexName);
    return FALSE;
}

int CPellwickApp::ExitInstance() {
    if (g_single_instance_mutex) {
        ::CloseHandle(g_single_instance_mutex);
        g_single_instance_mutex = nullptr;
    }
    return fw::CWinAppBase::ExitInstance();
}
