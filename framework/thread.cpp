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

void CWorkerThread::Terminate(DWORD exit_code) {
    if (handle_.IsValid()) ::TerminateThread(handle_.Get(), exit_code);
}

}  // namespace fw
