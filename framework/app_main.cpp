// Entry point of a program built on CWinAppBase: the program defines exactly
// one application object at load time, and this runs it. Run ends in order
// also when an exception reaches it (framework/unhandled.h).
#include <windows.h>
#include "framework/app.h"
#include "framework/unhandled.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    fw::CWinAppBase* app = fw::CWinAppBase::Current();
    return app ? app->Run() : fw::kProgramFailed;
}
