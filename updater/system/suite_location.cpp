#include "updater/system/suite_location.h"

#include <windows.h>
#include "core/paths.h"
#include "framework/file.h"
#include "framework/handle.h"
#include "updater/system/registry_view.h"

const wchar_t kSuiteClassId[] = L"{F85C1278-E473-4da2-88DF-3CF29A31FFD0}";

namespace {

const size_t kMaxValueLength = 260;

// The key of the class's server command line: the class's key as this
// program's view shows it, else the 32-bit view's key by its stored name.
bool OpenServerKey(fw::CRegKey& key) {
    const std::wstring keys[] = {
        std::wstring(L"CLSID\\") + kSuiteClassId + L"\\LocalServer32",
        std::wstring(L"Wow6432Node\\CLSID\\") + kSuiteClassId + L"\\LocalServer32",
    };
    for (const std::wstring& sub_key : keys)
        if (key.Open(HKEY_CLASSES_ROOT, sub_key.c_str(), KEY_READ | ClassRegistrationView(sub_key.c_str())) ==
            ERROR_SUCCESS)
            return true;
    return false;
}

// The default value as stored (an expandable string is not expanded); empty
// when it is missing, of another type or longer than a path may be.
std::wstring ReadCommandLine(HKEY key) {
    wchar_t buffer[kMaxValueLength + 2] = {};
    DWORD type = 0;
    DWORD size = sizeof(buffer) - sizeof(wchar_t);  // keeps a terminating zero
    if (::RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return std::wstring();
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::wstring();
    std::wstring value(buffer);  // up to the first zero: the stored text may or may not end in one
    return value.size() <= kMaxValueLength ? value : std::wstring();
}

// The folder of the registered executable: the command line cut before its
// last backslash (dropping the file name, the closing quote and the switches)
// and stripped of the opening quote.
std::wstring ServerFolder(const std::wstring& command_line) {
    if (command_line.find(L'\\') == std::wstring::npos) return std::wstring();
    std::wstring folder = core::CutAtLastBackslash(command_line);
    size_t quote = folder.find(L'"');
    if (quote != std::wstring::npos) folder.erase(0, quote + 1);
    return folder;
}

}  // namespace

bool FindSuiteExecutable(std::wstring& path) {
    fw::CRegKey key;
    if (!OpenServerKey(key)) return false;
    path = ServerFolder(ReadCommandLine(key.Get())) + L"\\zentor.exe";
    key.Close();
    return fw::PathExists(path);
}
