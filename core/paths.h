// Path and address rules of the updater, on plain strings.
#pragma once
#include <string>

namespace core {

// The text before the last backslash; the whole text when there is none.
std::wstring CutAtLastBackslash(const std::wstring& path);
// Letters A to Z lowered; every other character kept.
std::wstring LowerAscii(std::wstring text);

}  // namespace core
