// Entry point of a program built on CWinAppBase: the program defines exactly
// one application object at load time, and this runs it.
#include <windows.h>
#include "framework/app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    fw::CWinAppBase* app = fw::CWinAppBase::Current();
    return app ? app->Run() : 1;
}
