// Where the installed suite lives, found through the registration of its
// automation class.
#pragma once
#include <string>
#include "core/placement_journal.h"

extern const wchar_t kSuiteClassId[];

// Fills path with the folder of the registered server followed by
// "\zentor.exe" whenever a registration key could be opened (path is left
// alone otherwise); true when a file-system object of that path exists.
bool FindSuiteExecutable(std::wstring& path);

// The two keys of the class's server command line, in the order they are
// tried: "CLSID\{...}\LocalServer32" as this program's view shows it, and
// "Wow6432Node\CLSID\{...}\LocalServer32" by its stored name.
enum class ServerKey { kNative, kWow6432Node };

// The default value of that key as stored (an expandable string is not
// expanded); empty when it is missing, of another type or longer than 260
// characters. False, leaving value alone, when the key cannot be opened.
bool ReadServerCommandLine(ServerKey which, std::wstring& value);

// The same value of "CLSID\{...}\LocalServer32" in one registry view: the
// 32-bit view (where ServerKey::kNative reads it) or, on 64-bit Windows
// only, the 64-bit view. False, leaving value alone, when the key cannot be
// opened.
bool ReadServerCommandLine(core::ClassView view, std::wstring& value);

// Writes value (REG_SZ) as the default value of "CLSID\{...}\LocalServer32"
// in that view, making the key when it is missing; false when it cannot be
// written.
bool WriteServerCommandLine(core::ClassView view, const std::wstring& value);
