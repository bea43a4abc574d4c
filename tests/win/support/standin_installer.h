// The recording installer stand-in "msiexec.exe" (tests/fixtures/README.md):
// where it is, what it recorded, and how long it runs.
#pragma once
#include <windows.h>
#include <string>

namespace testing_support {

// The fixture's path: the fixtures folder + "\msiexec.exe".
std::wstring InstallerStandin();

// What the stand-in recorded (zero and empty when it never started).
struct InstallerTrace {
    DWORD start_count = 0;
    DWORD end_count = 0;  // starts that ran to their end
    std::wstring command_line;
    std::wstring module_path;
    DWORD show_window = 0;  // standin::kNoShowWindow when none was asked for
};
InstallerTrace ReadInstallerTrace();

// Makes every later start run that long before it ends (0: end at once).
void SetInstallerMillis(DWORD millis);

// The installer-based version's entry in the list of installed programs:
// subkey product_code with "DisplayName", written where the shipped 32-bit
// updater reads it on 64-bit Windows (its 32-bit view of HKLM\Software), or
// in the 64-bit view when told so. Raises std::runtime_error on failure.
extern const wchar_t kFullVersionName[];  // "Solvane Office 医疗版 5.0"
void RegisterFullVersion(const std::wstring& product_code, const std::wstring& display_name = kFullVersionName,
                         bool only_64bit_view = false);
// Removes every entry written by RegisterFullVersion from both views.
void UnregisterFullVersions();

}  // namespace testing_support
