// Comparing folders as Windows resolves them: without regard to the case of
// A to Z, without trailing backslashes, and in the long form as well as the
// form given (a registry value or an environment variable may hold an 8.3
// spelling such as c:\progra~1).
#pragma once
#include <string>
#include <vector>

// The path as given and its long form when it exists and differs, both
// lower-cased (A to Z) and without trailing backslashes.
std::vector<std::wstring> Spellings(const std::wstring& path);

// True when folder is root itself or lies below it (both comparable).
bool ContainsPath(const std::wstring& root, const std::wstring& folder);

// True when some spelling of inner is outer or lies below some spelling of outer.
bool IsSameOrInside(const std::wstring& inner, const std::wstring& outer);
