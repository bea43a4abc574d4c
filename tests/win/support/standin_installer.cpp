#include "tests/win/support/standin_installer.h"

#include <stdexcept>
#include <vector>
#include "tests/fixtures/installer_marks.h"
#include "tests/fixtures/standin_marks.h"
#include "tests/win/support/standin_suite.h"

namespace testing_support {

namespace {

DWORD ReadDword(const wchar_t* name) {
    DWORD value = 0, size = sizeof(value);
    if (::RegGetValueW(HKEY_CURRENT_USER, standin::kInstallerKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return 0;
    return value;
}

std::wstring ReadText(const wchar_t* name) {
    wchar_t text[2048] = {};
    DWORD size = sizeof(text) - sizeof(wchar_t);
    if (::RegGetValueW(HKEY_CURRENT_USER, standin::kInstallerKey, name, RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS)
        return std::wstring();
    return text;
}

}  // namespace

const wchar_t kFullVersionName[] = L"Solvane Office 医疗版 5.0";

namespace {

const wchar_t kUninstallList[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// Every entry a test writes carries this value, so that clean-up finds it.
const wchar_t kTestEntryMark[] = L"PellwickTest";

}  // namespace

void RegisterFullVersion(const std::wstring& product_code, const std::wstring& display_name, bool only_64bit_view) {
    const std::wstring sub_key = std::wstring(kUninstallList) + L"\\" + product_code;
    const REGSAM view = only_64bit_view ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, sub_key.c_str(), 0, nullptr, 0, KEY_WRITE | view, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot create the uninstall entry");
    const DWORD one = 1;
    LSTATUS written = ::RegSetValueExW(key, L"DisplayName", 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(display_name.c_str()),
                                       static_cast<DWORD>((display_name.size() + 1) * sizeof(wchar_t)));
    if (written == ERROR_SUCCESS)
        written = ::RegSetValueExW(key, kTestEntryMark, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
    ::RegCloseKey(key);
    if (written != ERROR_SUCCESS) throw std::runtime_error("cannot write the uninstall entry");
}

void UnregisterFullVersions() {
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        HKEY list = nullptr;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallList, 0, KEY_ALL_ACCESS | view, &list) != ERROR_SUCCESS)
            continue;
        std::vector<std::wstring> marked;
        wchar_t name[260];
        DWORD length = 260;
        for (DWORD i = 0; ::RegEnumKeyExW(list, i, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
             ++i, length = 260)
            if (::RegGetValueW(list, name, kTestEntryMark, RRF_RT_REG_DWORD, nullptr, nullptr, nullptr) ==
                ERROR_SUCCESS)
                marked.push_back(name);
        for (const std::wstring& entry : marked) ::RegDeleteTreeW(list, entry.c_str());
        ::RegCloseKey(list);
    }
}

std::wstring InstallerStandin() { return FixturesFolder() + L"\\msiexec.exe"; }

InstallerTrace ReadInstallerTrace() {
    InstallerTrace trace;
    trace.start_count = ReadDword(standin::kInstallerStartCount);
    trace.end_count = ReadDword(standin::kInstallerEndCount);
    trace.command_line = ReadText(standin::kInstallerCommandLine);
    trace.module_path = ReadText(standin::kInstallerModulePath);
    trace.show_window = ReadDword(standin::kInstallerShowWindow);
    return trace;
}

void SetInstallerMillis(DWORD millis) {
    if (::RegSetKeyValueW(HKEY_CURRENT_USER, standin::kSwitchesKey, standin::kInstallerMillis, REG_DWORD, &millis,
                          sizeof(millis)) != ERROR_SUCCESS)
        throw std::runtime_error("cannot set the installer's running time");
}

}  // namespace testing_support
