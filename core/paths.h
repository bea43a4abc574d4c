// Path and address rules of the updater, on plain strings.
#pragma once
#include <string>

namespace core {

// The text before the last backslash; the whole text when there is none.
std::wstring CutAtLastBackslash(const std::wstring& path);
// Letters A to Z lowered; every other character kept.
std::wstring LowerAscii(std::wstring text);

// "x:\name[\name...]" or "\\server\share\name[\name...]" (no trailing
// backslash): an absolute folder below a drive root or a share, made of plain
// names only. A plain name is not empty, not "." or "..", does not end in a
// dot or a blank (Windows drops those, so "..." or ". " could mean a parent
// or the folder itself) and holds no wildcard, quote, colon or slash.
bool IsFolderBelowARoot(const std::wstring& path);

}  // namespace core
