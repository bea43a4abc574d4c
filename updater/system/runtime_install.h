// The runtime prerequisite: installed from the package that the updater
// carries (resource 133 of type "Zip") when its marker key is missing.
#pragma once
#include <windows.h>

// Thread procedure, also called directly; param (the update state) is not
// used. 1 when the runtime was found installed or its installer was run,
// whatever the installer's outcome; 0 when writing out or unpacking the
// package failed. Sets g_runtime_done on every way out.
UINT InstallRuntime(void* param);
// The same with the package taken from `resources` (nullptr: this program).
int InstallRuntimeFrom(HMODULE resources);

// True when the marker key cannot be opened for reading.
bool IsRuntimeMissing();
