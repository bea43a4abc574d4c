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

// False when the name would leave the folder it is placed under (a leading
// "..", parent steps that climb above the start anywhere, a rooted or
// drive-qualified name) or when it is kMaxEntryNameLength characters or
// longer.
bool IsEntryNameSafe(const std::wstring& name);

}  // namespace core
