// Worker-thread start: a thread procedure with one untyped parameter, as the
// update workers take the dialog (or their range record) as their only argument.
#pragma once
#include <windows.h>
#include "framework/handle.h"
#include "framework/lock.h"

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

// A thread slot that one thread fills (a worker hands the work on to the next
// thread it starts) while another thread ends or waits for what it holds.
// Every use of the handle happens under the slot's lock, so the handle that
// is waited for is never one that the filling thread has just closed.
class CThreadSlot {
public:
    CThreadSlot() = default;
    CThreadSlot(const CThreadSlot&) = delete;
    CThreadSlot& operator=(const CThreadSlot&) = delete;

    // Starts the thread and puts it in place of the one held.
    bool Start(ThreadProc proc, void* param);
    bool IsStarted() const;
    // True while the thread held has not ended.
    bool IsRunning() const;
    // Waits for the thread held at the time of the call; WAIT_OBJECT_0 at once
    // when none is held.
    DWORD Wait(DWORD millis) const;
    // The result of the thread held once it has ended, STILL_ACTIVE before.
    DWORD ExitCode() const;

private:
    mutable CCriticalSection lock_;
    CWorkerThread thread_;
};

}  // namespace fw
