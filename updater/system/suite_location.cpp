#include "updater/system/suite_location.h"

#include <windows.h>
#include "core/paths.h"
#include "framework/file.h"
#include "framework/handle.h"
#include "updater/system/registry_view.h"

const wchar_t kSuiteClassId[] = L"{F85C1278-E473-4da2-88DF-3CF29A31FFD0}";

namespace {

const size_t kMaxValueLength = 260;

std::wstring ServerKeyName(ServerKey which) {
    const std::wstring key = std::wstring(L"CLSID\\") + kSuiteClassId + L"\\LocalServer32";
    return which == ServerKey::kNative ? key : L"Wow6432Node\\" + key;
}

LSTATUS OpenServerKey(ServerKey which, fw::CRegKey& key) {
    const std::wstring sub_key = ServerKeyName(which);
    return key.Open(HKEY_CLASSES_ROOT, sub_key.c_str(), KEY_READ | ClassRegistrationView(sub_key.c_str()));
}

// The access flag that reaches the view: the 32-bit view as the program
// reads the class everywhere else, the 64-bit one by name.
REGSAM ViewFlag(core::ClassView view) {
    const std::wstring sub_key = ServerKeyName(ServerKey::kNative);
    return view == core::ClassView::k64 ? KEY_WOW64_64KEY : ClassRegistrationView(sub_key.c_str());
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
    std::wstring command_line;
    if (!ReadServerCommandLine(ServerKey::kNative, command_line) &&
        !ReadServerCommandLine(ServerKey::kWow6432Node, command_line))
        return false;
    path = ServerFolder(command_line) + L"\\zentor.exe";
    return fw::PathExists(path);
}

bool ReadServerCommandLine(ServerKey which, std::wstring& value) {
    fw::CRegKey key;
    if (OpenServerKey(which, key) != ERROR_SUCCESS) return false;
    value = ReadCommandLine(key.Get());
    return true;
}

bool ReadServerCommandLine(core::ClassView view, std::wstring& value) {
    fw::CRegKey key;
    if (key.Open(HKEY_CLASSES_ROOT, ServerKeyName(ServerKey::kNative).c_str(), KEY_READ | ViewFlag(view)) !=
        ERROR_SUCCESS)
        return false;
    value = ReadCommandLine(key.Get());
    return true;
}

bool WriteServerCommandLine(core::ClassView view, const std::wstring& value) {
    fw::CRegKey key;
    if (key.Create(HKEY_CLASSES_ROOT, ServerKeyName(ServerKey::kNative).c_str(), KEY_SET_VALUE | ViewFlag(view)) !=
        ERROR_SUCCESS)
        return false;
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return ::RegSetValueExW(key.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes) ==
           ERROR_SUCCESS;
}
