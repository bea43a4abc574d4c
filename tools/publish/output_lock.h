// One build at a time per output folder: an exclusive lock on a file in the
// tool's folder, held while the build runs and released by the system when
// the process ends in any way, so a crashed run leaves no stale lock.
#pragma once
#include <filesystem>

namespace publish {

class COutputLock {
public:
    COutputLock() = default;
    COutputLock(const COutputLock&) = delete;
    COutputLock& operator=(const COutputLock&) = delete;
    ~COutputLock();

    // False when another run holds the lock; raises CIoError when the lock
    // file cannot be created.
    bool Take(const std::filesystem::path& lock_file);

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int descriptor_ = -1;
#endif
};

// True when a run holds the lock at this moment. Creates nothing.
bool IsLockHeld(const std::filesystem::path& lock_file);

}  // namespace publish
