/*
 * Reports whether Windows is version 6 or later and whether it is 64-bit, the latter by asking
 * IsWow64Process when that function exists.
 */
#include "updater/system/windows_version.h"

#include <windows.h>

int IsVistaOrLater() {
    OSVERSIONINFOEXW extended{};
    extended.dwOSVersionInfoSize = sizeof(extended);
    DWORD major = 0;
    // The extended structure is tried first; its size field tells GetVersionExW which layout to
    // fill.
    if (::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&extended))) {
        major = extended.dwMajorVersion;
    } else {
        // Systems before the extended structure know only the basic one.
        OSVERSIONINFOW basic{};
        basic.dwOSVersionInfoSize = sizeof(basic);
        if (!::GetVersionExW(&basic)) return -1;
        major = basic.dwMajorVersion;
    }
    // Windows XP (major 5) gives 0; Vista (major 6) and every later version give 1.
    return major >= 6 ? 1 : 0;
}

#ifdef _WIN64

bool IsWindows64Bit() { return true; }

#else

bool IsWindows64Bit() {
    using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
    HMODULE kernel = ::GetModuleHandleW(L"kernel32");
    FARPROC found = kernel ? ::GetProcAddress(kernel, "IsWow64Process") : nullptr;
    // Through void*: a cast between unrelated function types draws a warning.
    auto is_wow64_process = reinterpret_cast<IsWow64ProcessFunction>(reinterpret_cast<void*>(found));
    BOOL wow64 = FALSE;
    // Short-circuits: a function that was not found is never called, and the answer is false.
    return is_wow64_process && is_wow64_process(::GetCurrentProcess(), &wow64) && wow64;
}

#endif
