// A lock for data that several worker threads change together. The shipped
// build's thread model has no std::mutex; a critical section is what Windows
// XP offers.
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

// Holds the section for one scope.
class CLockGuard {
public:
    explicit CLockGuard(CCriticalSection& section) : section_(section) { section_.Lock(); }
    ~CLockGuard() { section_.Unlock(); }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

private:
    CCriticalSection& section_;
};

}  // namespace fw
