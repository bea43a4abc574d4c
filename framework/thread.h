// Worker-thread start: a thread procedure with one untyped parameter, as the
// update workers take the dialog (or their range record) as their only argument.
#pragma once
#include <windows.h>
#include "framework/handle.h"

namespace fw {

// An exception that leaves the procedure is reported (framework/unhandled.h)
// and ends the thread with the exit code kThreadFailed.
using ThreadProc = UINT (*)(void* param);

// An owned thread handle. Ending the owner does not end the thread.
class CWorkerThread {
public:
    CWorkerThread() = default;
    bool Start(ThreadProc proc, void* param);
    bool IsStarted() const { return handle_.IsValid(); }
    // Forced end, for the close paths that must not wait for a worker.
    void Terminate(DWORD exit_code);
    DWORD Wait(DWORD millis) const { return ::WaitForSingleObject(handle_.Get(), millis); }
    // The procedure's result once the thread has ended, STILL_ACTIVE before.
    DWORD ExitCode() const {
        DWORD code = STILL_ACTIVE;
        ::GetExitCodeThread(handle_.Get(), &code);
        return code;
    }
    HANDLE Get() const { return handle_.Get(); }

private:
    CHandle handle_;
};

}  // namespace fw
