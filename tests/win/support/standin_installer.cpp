#include "tests/win/support/standin_installer.h"

#include <stdexcept>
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
