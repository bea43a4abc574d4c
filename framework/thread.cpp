#include "framework/thread.h"

#include <process.h>
#include "framework/unhandled.h"

namespace fw {

namespace {

struct StartRecord {
    ThreadProc proc;
    void* param;
};

unsigned __stdcall ThreadEntry(void* raw) {
    StartRecord record = *static_cast<StartRecord*>(raw);
    delete static_cast<StartRecord*>(raw);
    try {
        return record.proc(record.param);
    } catch (...) {
        ReportCurrentException();
        return kThreadFailed;
    }
}

}  // namespace

bool CWorkerThread::Start(ThreadProc proc, void* param) {
    auto* record = new StartRecord{proc, param};
    // _beginthreadex, not CreateThread: the workers use the C runtime.
    uintptr_t h = _beginthreadex(nullptr, 0, ThreadEntry, record, 0, nullptr);
    if (h == 0) {
        delete record;
        return false;
    }
    handle_.Reset(reinterpret_cast<HANDLE>(h));
    return true;
}

bool CThreadSlot::Start(ThreadProc proc, void* param) {
    // Started outside the lock: the new thread may use the slot at once.
    CWorkerThread started;
    if (!started.Start(proc, param)) return false;
    CLockGuard hold(lock_);
    thread_ = std::move(started);
    return true;
}

bool CThreadSlot::IsStarted() const {
    CLockGuard hold(lock_);
    return thread_.IsStarted();
}

bool CThreadSlot::IsRunning() const {
    CLockGuard hold(lock_);
    return thread_.IsStarted() && thread_.Wait(0) == WAIT_TIMEOUT;
}

DWORD CThreadSlot::Wait(DWORD millis) const {
    HANDLE copy = nullptr;
    {
        CLockGuard hold(lock_);
        if (!thread_.IsStarted()) return WAIT_OBJECT_0;
        // A handle of our own, so the wait outlasts a refill of the slot.
        if (!::DuplicateHandle(::GetCurrentProcess(), thread_.Get(), ::GetCurrentProcess(), &copy, SYNCHRONIZE,
                               FALSE, 0))
            return WAIT_FAILED;
    }
    CHandle owned(copy);
    return ::WaitForSingleObject(owned.Get(), millis);
}

DWORD CThreadSlot::ExitCode() const {
    CLockGuard hold(lock_);
    return thread_.ExitCode();
}

}  // namespace fw
