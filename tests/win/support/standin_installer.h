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

}  // namespace testing_support
