// Pellwick.exe /check: what IT runs first on a real desktop. It reports,
// changing nothing, the machine policy in force, the release keys and where
// they come from, which of the program's files and folders ordinary users
// can write (read from their access lists), the newest accepted release,
// the work folders, any placement journal, and the server's answer with the
// verdict on its release. The report goes to the console the program was
// started from and to "%TEMP%\Pellwick-check.txt".
#pragma once
#include <string>

// True when the command line asks for the check ("/check", any case).
bool WantsDesktopCheck(const wchar_t* command_line);

// Runs the check for the program in settings_folder and delivers the
// report; its exit code: 0 sound, 1 warnings, 2 errors.
int RunDesktopCheck(const std::wstring& settings_folder);
