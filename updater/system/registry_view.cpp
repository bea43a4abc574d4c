#include "updater/system/registry_view.h"

#include <cwchar>

namespace {

// True when one of the path's components is "Wow6432Node" (in any case).
bool NamesWow6432Node(const wchar_t* sub_key) {
    static const wchar_t kNode[] = L"Wow6432Node";
    const size_t length = std::wcslen(kNode);
    for (const wchar_t* part = sub_key;;) {
        if (::_wcsnicmp(part, kNode, length) == 0 && (part[length] == L'\\' || part[length] == L'\0')) return true;
        const wchar_t* separator = std::wcschr(part, L'\\');
        if (!separator) return false;
        part = separator + 1;
    }
}

#ifdef _WIN64

REGSAM View32(const wchar_t* sub_key) { return NamesWow6432Node(sub_key) ? 0 : KEY_WOW64_32KEY; }

#else

// The system redirects a 32-bit program's plain paths by itself. A path that
// names "Wow6432Node" is taken literally in the 64-bit view, where 64-bit
// Windows stores the 32-bit view: Windows' redirector would also take it
// literally in the 32-bit view, Wine's reads it as Wow6432Node\Wow6432Node.
// 32-bit Windows ignores the flag.
REGSAM View32(const wchar_t* sub_key) { return NamesWow6432Node(sub_key) ? KEY_WOW64_64KEY : 0; }

#endif

}  // namespace

REGSAM ClassRegistrationView(const wchar_t* sub_key) { return View32(sub_key); }

REGSAM MachineSoftwareView(const wchar_t* sub_key) { return View32(sub_key); }

const wchar_t* SuiteClassFolder(bool windows_64bit) { return windows_64bit ? L"Wow6432Node\\CLSID" : L"CLSID"; }

const wchar_t* UninstallListKey(bool windows_64bit) {
    return windows_64bit ? L"Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
                         : L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
}

namespace {

std::wstring SystemToolPath(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, length < MAX_PATH ? length : 0) + L"\\" + name;
}

}  // namespace

#ifdef _WIN64

std::wstring SystemProgramPath(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ::GetSystemWow64DirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return SystemToolPath(name);
    const std::wstring tool = std::wstring(folder, length) + L"\\" + name;
    return ::GetFileAttributesW(tool.c_str()) != INVALID_FILE_ATTRIBUTES ? tool : SystemToolPath(name);
}

#else

// The system redirects a 32-bit program's system folder by itself.
std::wstring SystemProgramPath(const wchar_t* name) { return SystemToolPath(name); }

#endif

std::wstring RegistrationToolPath() { return SystemProgramPath(L"regsvr32.exe"); }
