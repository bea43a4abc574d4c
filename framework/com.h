// COM ownership: apartment scope, interface pointers, and the error that a
// failed COM call raises (the one place where COM results become exceptions).
#pragma once
#include <objbase.h>
#include <stdexcept>
#include <string>

namespace fw {

// A failed (negative) COM result, carried out of the call that produced it.
class CComError : public std::runtime_error {
public:
    explicit CComError(HRESULT hr, const char* what = "COM call failed")
        : std::runtime_error(what), result(hr) {}
    HRESULT result;
};

inline void ThrowIfFailed(HRESULT hr, const char* what = "COM call failed") {
    if (FAILED(hr)) throw CComError(hr, what);
}

// CoInitializeEx for one scope; uninitialises only what it initialised.
class CComApartment {
public:
    explicit CComApartment(DWORD model = COINIT_APARTMENTTHREADED)
        : result_(::CoInitializeEx(nullptr, model)) {}
    CComApartment(const CComApartment&) = delete;
    CComApartment& operator=(const CComApartment&) = delete;
    ~CComApartment() {
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    HRESULT Result() const { return result_; }

private:
    HRESULT result_;
};

// An owning interface pointer (AddRef on copy, Release on destruction).
template <typename T>
class CComRef {
public:
    CComRef() = default;
    CComRef(T* p) : p_(p) { if (p_) p_->AddRef(); }
    CComRef(const CComRef& other) : CComRef(other.p_) {}
    CComRef(CComRef&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    CComRef& operator=(CComRef other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~CComRef() { Reset(); }

    void Reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: releases what is held and hands out the slot.
    T** Put() {
        Reset();
        return &p_;
    }
    template <typename U>
    CComRef<U> Query(REFIID iid) const {
        CComRef<U> result;
        if (p_) p_->QueryInterface(iid, reinterpret_cast<void**>(result.Put()));
        return result;
    }

private:
    T* p_ = nullptr;
};

// A BSTR owner.
class CBstr {
public:
    CBstr() = default;
    explicit CBstr(const std::wstring& s) : s_(::SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    ~CBstr() { ::SysFreeString(s_); }
    BSTR Get() const { return s_; }
    BSTR* Put() {
        ::SysFreeString(s_);
        s_ = nullptr;
        return &s_;
    }
    std::wstring Str() const { return s_ ? std::wstring(s_, ::SysStringLen(s_)) : std::wstring(); }

private:
    BSTR s_ = nullptr;
};

}  // namespace fw
