#include "tools/publish/output_lock.h"

#include "tools/publish/io_error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace publish {

namespace fs = std::filesystem;

#ifdef _WIN32

namespace {

// Opening without sharing is the lock: a second opener gets a sharing
// violation until the first handle is closed.
HANDLE OpenExclusively(const fs::path& lock_file, DWORD disposition) {
    return CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

COutputLock::~COutputLock() {
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

bool COutputLock::Take(const fs::path& lock_file) {
    const HANDLE handle = OpenExclusively(lock_file, OPEN_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return false;
        throw CIoError(lock_file, "cannot create the lock file (Windows error " + std::to_string(error) + ")");
    }
    handle_ = handle;
    return true;
}

bool IsLockHeld(const fs::path& lock_file) {
    const HANDLE handle = OpenExclusively(lock_file, OPEN_EXISTING);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

#else

COutputLock::~COutputLock() {
    if (descriptor_ >= 0) close(descriptor_);
}

bool COutputLock::Take(const fs::path& lock_file) {
    const int descriptor = open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) throw CIoError(lock_file, std::string("cannot create the lock file: ") + std::strerror(errno));
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(descriptor);
        if (error == EWOULDBLOCK) return false;
        throw CIoError(lock_file, std::string("cannot lock: ") + std::strerror(error));
    }
    descriptor_ = descriptor;
    return true;
}

bool IsLockHeld(const fs::path& lock_file) {
    const int descriptor = open(lock_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool held = flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(descriptor);
    return held;
}

#endif

}  // namespace publish
