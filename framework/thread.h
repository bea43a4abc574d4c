// Worker-thread start: a thread procedure with one untyped parameter, as the
// update workers take the dialog (or their range record) as their only argument.
#pragma once
#include <windows.h>
#include "framework/handle.h"

namespace fw {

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
    HANDLE Get() const { return handle_.Get(); }

private:
    CHandle handle_;
};

}  // namespace fw
