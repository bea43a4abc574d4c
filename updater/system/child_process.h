// Starting helper programs (regsvr32, msiexec, cmd, the stub) without a
// console window and waiting for them a bounded time.
#pragma once
#include <windows.h>
#include <string>

// Starts the command line (no application name, no inherited handles,
// CREATE_NO_WINDOW, the caller's environment and folder), waits at most
// wait_millis and closes the handles. False when the process did not start.
bool RunHidden(const std::wstring& command_line, DWORD wait_millis);

// System folder + "\regsvr32.exe /s " + the quoted library path, waited for
// at most 3000 ms.
bool RegisterLibrary(const std::wstring& library_path);
