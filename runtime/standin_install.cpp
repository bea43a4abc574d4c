// "install.exe" of the stand-in runtime prerequisite package: what the build
// embeds when no package of the runtime's maker is given (README.md, "The two
// packages inside Pellwick.exe"). Run with "/q" it does what the real package
// leaves behind for the updater: the installation marker key. It installs
// nothing else.
#include <windows.h>
#include <shellapi.h>

namespace {

const wchar_t kMarkerKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{86CE1746-9EFF-3C9C-8755-81EA8903AC34}";
const wchar_t kDisplayName[] = L"Runtime prerequisite (stand-in)";

bool HasQuietSwitch() {
    int count = 0;
    LPWSTR* args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    bool quiet = false;
    for (int i = 1; args && i < count; ++i) quiet = quiet || ::lstrcmpiW(args[i], L"/q") == 0;
    ::LocalFree(args);
    return quiet;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // The stand-in has no user interface: only the silent installation exists.
    if (!HasQuietSwitch()) return ERROR_INVALID_PARAMETER;
    HKEY key = nullptr;
    // The 32-bit view, where the 32-bit updater looks for the marker.
    LSTATUS status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMarkerKey, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY,
                                       nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return status;
    status = ::RegSetValueExW(key, L"DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(kDisplayName),
                              sizeof(kDisplayName));
    ::RegCloseKey(key);
    return status;
}
