// Removal of earlier versions of the suite before an update installs it
// afresh: the portable version (class registration and folder) and the
// installer-based version (through the Windows Installer).
#pragma once
#include <string>
#include "updater/app/update_state.h"
#include "updater/ui/progress_display.h"

// Ends the suite's processes and, when the suite executable is found, shows
// the removal texts, deletes the suite's class registration and removes the
// suite root (only a root that SuiteRootToRemove allows). True, with
// suite_missing set to 1, when the suite executable was found, whatever the
// removal achieved; the caller then probes the installation again. False,
// with nothing shown and state untouched, when it was not found.
bool RemovePortableVersion(CUpdateState& state, CProgressDisplay& display);

// Shows the removal texts, ends the suite's processes and, when the list of
// installed programs names the suite, runs "msiexec.exe /x <product code>
// /quiet /norestart" (by its full path in the system folder of the shipped
// program's view, SystemProgramPath) and waits for
// it in 25-second slices while the thread's messages are dispatched. True,
// with suite_missing set to 1, when a product code was found.
bool RemoveFullVersion(CUpdateState& state, CProgressDisplay& display);

// The name of the first subkey of the list of installed programs (in
// enumeration order) whose "DisplayName" contains "Solvane Office 医疗版"
// (case-sensitive), or empty; empty also when the list cannot be opened with
// full access. The list is the one of this Windows' bitness, or of the one
// given.
std::wstring FindSuiteProductCode();
std::wstring FindSuiteProductCode(bool windows_64bit);

// Deletes the suite's class key with everything below it from the class
// folder of that bitness (SuiteClassFolder); failures are ignored.
void DeleteSuiteClassKey(bool windows_64bit);
