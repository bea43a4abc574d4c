// Names of archive entries: the clean-up applied to a stored name before it is
// placed below the folder an archive is unpacked into, and the test that
// decides whether the cleaned name may be used at all.
#pragma once
#include <cstddef>
#include <string>

namespace core {

// Names (stored bytes or decoded characters) of this length or more are
// refused: with the base folder in front they could not form a usable path.
constexpr size_t kMaxEntryNameLength = 260;

// Repeats, until none applies: drop a leading drive prefix (any character
// followed by ':'); drop one leading '\' or '/'; drop everything up to and
// including the first "\..\", "\../", "/../" or "/..\" (tested in that order).
std::wstring SanitiseEntryName(std::wstring name);

// True when Windows takes a file or folder of this name (one step of a path)
// for a device: CON, PRN, AUX, NUL, COM0-9, LPT0-9 and COM or LPT with a
// superscript 1, 2 or 3, in any case, also with an extension ("nul.txt") or
// with trailing dots or blanks ("CON. ", "aux .dll"). The list is the one of
// the Windows documentation's "Naming Files, Paths, and Namespaces".
bool IsReservedDeviceName(const std::wstring& step);

// False when the name would leave the folder it is placed under (a leading
// "..", parent steps that climb above the start anywhere, a rooted or
// drive-qualified name), when any file or folder step of it is a reserved
// device name (its data would go to the device), when it holds a colon
// anywhere (a stream of another file, or a drive), or when it is
// kMaxEntryNameLength characters or longer.
bool IsEntryNameSafe(const std::wstring& name);

}  // namespace core
