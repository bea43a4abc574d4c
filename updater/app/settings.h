// Pellwick.ini, section "Update", next to the executable, read through the
// system's private-profile service. Only non-empty values replace defaults;
// integers are read in base 10.
#pragma once
#include <string>

class CUpdateChecker;
class CUpdateState;

// Full path of the running executable, and of its folder (no trailing
// backslash).
std::wstring ExecutablePath();
std::wstring ProgramFolder();
// ProgramFolder() + "\Pellwick.ini".
std::wstring SettingsFilePath();

// Start-up: returns ServerUrl (empty if absent) and stores WarningWhenNoServer,
// TransferTimeout and LogFile.
std::wstring ReadStartupSettings(CUpdateChecker& checker);
std::wstring ReadStartupSettings(const std::wstring& ini_path, CUpdateChecker& checker);
// The process-wide settings of the start-up read: the transfer time-out of
// every later transfer, and the log (LogFile relative to settings_folder).
void ApplyRunSettings(const CUpdateChecker& checker);
// One log line with the start-up settings as read from ini_path.
void LogSettings(const std::wstring& ini_path, const std::wstring& server_url, const CUpdateChecker& checker);

// Dialog initialisation: returns ServerUrl and stores the window and update
// switches into the state. The caller replaces server_url only when the
// returned text is not empty.
std::wstring ReadDialogSettings(CUpdateState& state);
std::wstring ReadDialogSettings(const std::wstring& ini_path, CUpdateState& state);

// NeedWarning alone (default 1), for failures told outside the dialog.
int ReadNeedWarning(const std::wstring& ini_path);
// NeedWarning 2 or 3: failures are told by message boxes.
inline bool WantsErrorNotices(int need_warning) { return need_warning == 2 || need_warning == 3; }

// Installation probe of a missing suite: WordDefaultPath.
std::wstring ReadPreferredInstallFolder();
std::wstring ReadPreferredInstallFolder(const std::wstring& ini_path);
