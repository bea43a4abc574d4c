// An open file descriptor of the native build, closed when its owner goes.
#pragma once
#ifndef _WIN32
#include <unistd.h>

namespace publish {

class CFileDescriptor {
public:
    explicit CFileDescriptor(int descriptor) : descriptor_(descriptor) {}
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    ~CFileDescriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    int Get() const { return descriptor_; }
    bool IsOpen() const { return descriptor_ >= 0; }
    // For a file written: false when the last write-back failed.
    bool Close() {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        return ::close(descriptor) == 0;
    }

private:
    int descriptor_;
};

}  // namespace publish
#endif
