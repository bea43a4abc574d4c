#include "stub/type_library.h"

#include <oleauto.h>
#include "framework/com.h"
#include "framework/handle.h"

namespace {

using RegisterProc = HRESULT(WINAPI*)(ITypeLib*, OLECHAR*, OLECHAR*);
using UnregisterProc = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);

// Looked up by name: the per-user functions are missing from older systems.
// The cast goes through void (*)(), which GCC accepts between function types.
template <typename Proc>
Proc OleAutFunction(const char* name) {
    HMODULE oleaut = ::GetModuleHandleW(L"OLEAUT32.DLL");
    FARPROC found = oleaut ? ::GetProcAddress(oleaut, name) : nullptr;
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(found));
}

bool IsRegistered(const TLIBATTR& attr) {
    wchar_t guid[40];
    ::StringFromGUID2(attr.guid, guid, 40);
    wchar_t key_name[80];
    ::wsprintfW(key_name, L"TypeLib\\%s\\%x.%x", guid, attr.wMajorVerNum, attr.wMinorVerNum);
    fw::CRegKey key;
    return key.Open(HKEY_CLASSES_ROOT, key_name, KEY_READ) == ERROR_SUCCESS;
}

}  // namespace

HRESULT RegisterTypeLibrary(const std::wstring& module_path) {
    fw::CComRef<ITypeLib> library;
    HRESULT hr = ::LoadTypeLibEx(module_path.c_str(), REGKIND_NONE, library.Put());
    if (FAILED(hr)) return hr;
    auto per_user = OleAutFunction<RegisterProc>("RegisterTypeLibForUser");
    OLECHAR* path = const_cast<OLECHAR*>(module_path.c_str());
    return per_user ? per_user(library.Get(), path, nullptr) : ::RegisterTypeLib(library.Get(), path, nullptr);
}

HRESULT UnregisterTypeLibrary(const std::wstring& module_path) {
    fw::CComRef<ITypeLib> library;
    HRESULT hr = ::LoadTypeLibEx(module_path.c_str(), REGKIND_NONE, library.Put());
    if (FAILED(hr)) return hr;
    TLIBATTR* attr = nullptr;
    hr = library->GetLibAttr(&attr);
    if (FAILED(hr)) return hr;
    TLIBATTR copy = *attr;
    library->ReleaseTLibAttr(attr);
    auto per_user = OleAutFunction<UnregisterProc>("UnRegisterTypeLibForUser");
    UnregisterProc unregister = per_user ? per_user : &::UnRegisterTypeLib;
    hr = unregister(copy.guid, copy.wMajorVerNum, copy.wMinorVerNum, copy.lcid, copy.syskind);
    return FAILED(hr) && !IsRegistered(copy) ? S_OK : hr;
}
