// Memory that the system allocates for the caller and that LocalFree frees:
// security descriptors, SIDs made from text.
#pragma once
#include <windows.h>

namespace fw {

// Owns one such block; T is what the block is (void for a security
// descriptor).
//
//     fw::CLocalMemory<void> descriptor;
//     ::GetNamedSecurityInfoW(..., descriptor.Receive());
template <typename T>
class CLocalMemory {
public:
    CLocalMemory() = default;
    CLocalMemory(const CLocalMemory&) = delete;
    CLocalMemory& operator=(const CLocalMemory&) = delete;
    ~CLocalMemory() { Reset(); }

    T* Get() const { return memory_; }
    explicit operator bool() const { return memory_ != nullptr; }
    // For the API's out parameter: what was owned before is freed first.
    T** Receive() {
        Reset();
        return &memory_;
    }
    void Reset() {
        if (memory_) ::LocalFree(memory_);
        memory_ = nullptr;
    }

private:
    T* memory_ = nullptr;
};

}  // namespace fw
