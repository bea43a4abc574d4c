// The stand-in suite (tests/fixtures, README.md there) installed for a test:
// its files in a suite folder, its version file, its class registration,
// and readers of the marks its programs leave.
#pragma once
#include <windows.h>
#include <string>

namespace testing_support {

// Which file the test installs as "Tessaly.dll".
enum class TessalyVariant {
    kNone,         // no Tessaly.dll at all
    kVersion2011,  // product version 1.0.2011.0
    kVersion2012,  // product version 1.0.2012.0
    kUnversioned,  // no version resource
};

struct StandinOptions {
    std::wstring program_folder = L"program";  // the suite also ships "Program"
    TessalyVariant tessaly = TessalyVariant::kVersion2012;
    bool other_controls = true;  // "Orbinet.dll", "Tessaly_X64.dll", "Orbinet_x64.dll"
    bool register_class = true;  // write the class's LocalServer32 (below)
    std::wstring switches = L" -nodefault -nologo";  // after the quoted executable path
};

struct StandinSuite {
    std::wstring root;        // as given, without a trailing backslash
    std::wstring program;     // root + "\" + program folder
    std::wstring executable;  // program + "\zentor.exe"
};

// The build's fixtures folder, beside the folder of the test program.
std::wstring FixturesFolder();

// Copies zentor.exe, zentor.bin, swiftboot.exe (a copy of zentor.bin) and
// the control libraries into root\<program folder>\ (creating the folders),
// the stand-in registration tool into the 32-bit system folder, writes
// version_text as root\productinfo.txt and, unless told not to,
// registers the class with the quoted zentor.exe path and the switches.
// Raises std::runtime_error when a step fails.
StandinSuite InstallStandinSuite(const std::wstring& root, const std::string& version_text,
                                 const StandinOptions& options = StandinOptions());

// The class's LocalServer32 default value, written in the one view the
// updater must read: the 32-bit view, where the shipped 32-bit program finds
// it on 64-bit Windows. With the given value type; view KEY_WOW64_64KEY
// writes the 64-bit view instead.
void RegisterSuiteClass(const std::wstring& command_line, DWORD type = REG_SZ, REGSAM view = KEY_WOW64_32KEY);
// That value in the view given; empty without one.
std::wstring RegisteredSuiteClass(REGSAM view = KEY_WOW64_32KEY);
// Removes the class's key from both registry views.
void UnregisterSuiteClass();

// What zentor.exe recorded (zero and empty when it never started).
struct ZentorTrace {
    DWORD start_count = 0;
    DWORD served = 0;  // automation objects handed out
    std::wstring command_line;
    std::wstring module_path;
};
ZentorTrace ReadZentorTrace();
// Makes every later start of zentor.exe fail (or work again).
void SetZentorFails(bool fails);

// The path a control library registered under its file name; empty if none.
std::wstring RegisteredControl(const std::wstring& file_name);
// "<file name>|<host program>;" per registration, in order.
std::wstring RegistrationLog();

// Removes every mark and switch of the stand-in programs.
void ClearStandinMarks();

}  // namespace testing_support
