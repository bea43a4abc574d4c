// Writing a resource of a module out as a file (the ZIP packages that the
// updater carries).
#pragma once
#include <windows.h>
#include <string>

// Creates path anew (others may write to it too) and writes every byte of the
// resource `number` of `type` in `module` (nullptr: the program's own file).
// False when the file cannot be created, the resource is missing or cannot
// be loaded, or a write fails; a file it created is deleted again then.
bool WriteResourceFile(HMODULE module, int number, const wchar_t* type, const std::wstring& path);
