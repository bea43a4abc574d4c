// Owners of kernel handles: closed in the destructor, movable, not copyable.
#pragma once
#include <windows.h>
#include <utility>

namespace fw {

// A handle owner for CloseHandle. Both NULL and INVALID_HANDLE_VALUE mean
// "nothing owned", since the API uses either depending on the call.
class CHandle {
public:
    CHandle() = default;
    explicit CHandle(HANDLE h) : handle_(h) {}
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    CHandle(CHandle&& other) noexcept : handle_(other.Release()) {}
    CHandle& operator=(CHandle&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    ~CHandle() { Reset(); }

    bool IsValid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    explicit operator bool() const { return IsValid(); }
    HANDLE Get() const { return handle_; }
    HANDLE Release() {
        HANDLE h = handle_;
        handle_ = nullptr;
        return h;
    }
    void Reset(HANDLE h = nullptr) {
        if (IsValid()) ::CloseHandle(handle_);
        handle_ = h;
    }

private:
    HANDLE handle_ = nullptr;
};

// An open registry key, closed with RegCloseKey.
class CRegKey {
public:
    CRegKey() = default;
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    ~CRegKey() { Close(); }

    LSTATUS Open(HKEY parent, const wchar_t* sub_key, REGSAM access) {
        Close();
        return ::RegOpenKeyExW(parent, sub_key, 0, access, &key_);
    }
    LSTATUS Create(HKEY parent, const wchar_t* sub_key, REGSAM access) {
        Close();
        return ::RegCreateKeyExW(parent, sub_key, 0, nullptr, 0, access, nullptr, &key_, nullptr);
    }
    void Close() {
        if (key_) ::RegCloseKey(key_);
        key_ = nullptr;
    }
    HKEY Get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }

private:
    HKEY key_ = nullptr;
};

}  // namespace fw
