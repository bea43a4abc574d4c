// The one guard of every removal of a whole suite root (the removal of the
// portable version, the rollback of a failed installation or update).
#pragma once
#include <string>

// The suite root to remove for the suite executable path that
// FindSuiteExecutable gave (taken before the class registration is deleted):
// core::SuiteRootOf, and in addition never a system folder or a folder above
// one (HoldsASystemFolder), never a user's profile or a folder above one
// (IsAProfileOrAbove), never a path with "%", and only a folder that holds
// the suite's marks: its version file "productinfo.txt" and a "program"
// folder (any case) holding the registered executable. Empty when nothing
// may be removed; the caller then removes nothing and goes on as after a
// failed removal.
std::wstring SuiteRootToRemove(const std::wstring& suite_executable);

// True when folder is a user's profile (any user's: a folder of the folder
// that holds this user's profile, "Public" among them), that folder itself
// or a folder above it; in any spelling.
bool IsAProfileOrAbove(const std::wstring& folder);

// True when folder is the Windows folder, the system folder, a program-files
// folder (the 64-bit ones too, from the environment, for the 32-bit program),
// a common-files folder, ProgramData, the user's profile, or the user's or
// all users' desktop, documents or application data, or a folder above one
// of them; compared without regard to case, as given and in long form
// (an 8.3 spelling does not slip through); folder without a trailing backslash.
bool HoldsASystemFolder(const std::wstring& folder);
