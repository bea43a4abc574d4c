// Starting helper programs (regsvr32, msiexec, cmd, the runtime installer,
// the stub) out of sight, and waiting for them: a bounded time, or until they
// end while the calling thread keeps serving its window messages.
#pragma once
#include <windows.h>
#include <string>
#include "framework/handle.h"

// How a child is kept out of sight.
enum class ChildWindow {
    kNoConsole,  // creation flag CREATE_NO_WINDOW: a console program gets no console
    kHidden,     // no creation flags; the start-up information asks for SW_HIDE
};

// One started program: owns its process and thread handles.
class CChildProcess {
public:
    CChildProcess() = default;
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Starts the command line with no application name (the system's search
    // path finds the program), no inherited handles, the caller's environment
    // and current folder. False when it did not start.
    bool Start(const std::wstring& command_line, ChildWindow window = ChildWindow::kNoConsole);
    bool IsStarted() const { return process_.IsValid(); }

    // Waits at most millis; true when the process has ended. True at once when
    // nothing was started, so no caller waits for a process that never ran.
    bool Wait(DWORD millis) const;
    // Waits until the process has ended. Whenever a message or input arrives
    // for the calling thread, every pending message is taken, translated and
    // dispatched, so the thread's windows stay responsive; slice_millis is the
    // period of one wait, not a limit. Returns at once when nothing was started.
    void WaitDispatching(DWORD slice_millis) const;
    // True when the process has ended (or nothing was started).
    bool HasEnded() const { return Wait(0); }

    HANDLE Process() const { return process_.Get(); }
    // Closes both handles; the process itself runs on.
    void Close();

private:
    fw::CHandle process_;
    fw::CHandle thread_;
};

// Starts the command line without a console (CREATE_NO_WINDOW), waits at most
// wait_millis and closes the handles. False when the process did not start.
bool RunHidden(const std::wstring& command_line, DWORD wait_millis);

// Starts the command line out of sight and waits until it ends, dispatching
// the thread's messages in waits of slice_millis (WaitDispatching), then
// closes the handles. False when it did not start: then nothing is waited for.
bool RunDispatching(const std::wstring& command_line, ChildWindow window, DWORD slice_millis);

// The registration tool (RegistrationToolPath) + " /s " + the quoted library
// path, waited for at most 3000 ms; the tool's exit code is not read.
bool RegisterLibrary(const std::wstring& library_path);
