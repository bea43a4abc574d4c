// Where the installed suite lives, found through the registration of its
// automation class.
#pragma once
#include <string>

extern const wchar_t kSuiteClassId[];

// Fills path with the folder of the registered server followed by
// "\zentor.exe" whenever a registration key could be opened (path is left
// alone otherwise); true when a file-system object of that path exists.
bool FindSuiteExecutable(std::wstring& path);
