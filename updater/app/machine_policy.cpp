#include "updater/app/machine_policy.h"

#include <windows.h>
#include "framework/handle.h"

core::MachinePolicy ReadMachinePolicy(std::vector<std::wstring>* problems) {
    std::vector<std::wstring> ignored;
    if (!problems) problems = &ignored;
    fw::CRegKey key;
    // The 64-bit view, where the Group Policy client of 64-bit Windows
    // writes; 32-bit Windows ignores the flag.
    if (key.Open(HKEY_LOCAL_MACHINE, core::kPolicyKey, KEY_READ | KEY_WOW64_64KEY) != ERROR_SUCCESS) return {};
    std::vector<core::PolicyValue> values;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256] = {};
        DWORD name_chars = 256, type = 0, size = 0;
        LSTATUS status = ::RegEnumValueW(key.Get(), index, name, &name_chars, nullptr, &type, nullptr, &size);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) continue;
        core::PolicyValue value{name, type, std::vector<uint8_t>(size)};
        DWORD read = size;
        if (::RegQueryValueExW(key.Get(), name, nullptr, &type, value.data.data(), &read) != ERROR_SUCCESS) continue;
        value.data.resize(read);
        values.push_back(value);
    }
    return core::ReadMachinePolicy(values, *problems);
}
