// Pellwick.ini, section "Update", next to the executable, read through the
// system's private-profile service. Only non-empty values replace defaults;
// integers are read in base 10.
#pragma once
#include <string>

class CUpdateChecker;
class CUpdateState;

// Full path of the running executable's folder (no trailing backslash).
std::wstring ProgramFolder();
// ProgramFolder() + "\Pellwick.ini".
std::wstring SettingsFilePath();

// Start-up: returns ServerUrl (empty if absent) and stores WarningWhenNoServer.
std::wstring ReadStartupSettings(CUpdateChecker& checker);
std::wstring ReadStartupSettings(const std::wstring& ini_path, CUpdateChecker& checker);

// Dialog initialisation: returns ServerUrl and stores the window and update
// switches into the state. The caller replaces server_url only when the
// returned text is not empty.
std::wstring ReadDialogSettings(CUpdateState& state);
std::wstring ReadDialogSettings(const std::wstring& ini_path, CUpdateState& state);

// Installation probe of a missing suite: WordDefaultPath.
std::wstring ReadPreferredInstallFolder();
std::wstring ReadPreferredInstallFolder(const std::wstring& ini_path);
