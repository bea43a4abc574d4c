// Which folder the removal of a whole suite may delete.
#pragma once
#include <string>

namespace core {

// The suite root for the suite executable path that the suite's class
// registration gave (its folder followed by "\zentor.exe"): the path in lower
// case, cut before its first "zentor.exe" and then twice before its last
// backslash. Empty when that folder must not be removed: a value without
// enough backslashes yields an empty path, a relative path or a drive, and a
// value whose folders hold "zentor.exe" yields a folder other than the suite's.
// So the result is empty unless it is an absolute folder below a drive root
// ("x:\...") or below a share ("\\server\share\..."), made of plain names
// (no empty, "." or ".." component, no wildcard, quote or colon), and the
// parent of the program folder that the path names.
std::wstring SuiteRootOf(const std::wstring& suite_executable);

}  // namespace core
