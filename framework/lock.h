// Locks for data that several worker threads change together. The shipped
// build's thread model has no std::mutex; critical sections and kernel
// mutexes are what Windows XP offers.
#pragma once
#include <windows.h>

namespace fw {

class CCriticalSection {
public:
    CCriticalSection() { ::InitializeCriticalSection(&section_); }
    ~CCriticalSection() { ::DeleteCriticalSection(&section_); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;
    void Lock() { ::EnterCriticalSection(&section_); }
    void Unlock() { ::LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

// A lock that a thread ended from outside (TerminateThread by any code in the
// process, or a thread that dies) cannot keep for ever:
// the next waiter takes it over as abandoned. A critical section would stay
// owned by the dead thread, and every later waiter would hang.
class CKernelLock {
public:
    CKernelLock() : mutex_(::CreateMutexW(nullptr, FALSE, nullptr)) {}
    ~CKernelLock() {
        if (mutex_) ::CloseHandle(mutex_);
    }
    CKernelLock(const CKernelLock&) = delete;
    CKernelLock& operator=(const CKernelLock&) = delete;
    // WAIT_ABANDONED hands the mutex over just as WAIT_OBJECT_0 does.
    void Lock() { ::WaitForSingleObject(mutex_, INFINITE); }
    void Unlock() { ::ReleaseMutex(mutex_); }

private:
    HANDLE mutex_;
};

// Holds a lock for one scope.
template <class Lock>
class CLockGuard {
public:
    explicit CLockGuard(Lock& lock) : lock_(lock) { lock_.Lock(); }
    ~CLockGuard() { lock_.Unlock(); }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

private:
    Lock& lock_;
};

}  // namespace fw
