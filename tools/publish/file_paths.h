// File-system paths from and to the wide texts of the lists. On Linux the
// file system holds UTF-8 names; on Windows paths are wide already.
#pragma once
#include <filesystem>
#include <string>

namespace publish {

namespace fs = std::filesystem;

fs::path FsPath(const std::wstring& text);

// The name as wide text; false when a Linux name is not valid UTF-8.
bool PathText(const fs::path& path, std::wstring& text);

// For messages: never fails, malformed bytes become U+FFFD.
std::wstring DisplayPath(const fs::path& path);

// A list path ("\" between folders) below root.
fs::path BelowRoot(const fs::path& root, const std::wstring& backslash_path);

// "a\b\c" -> "a/b/c", the form a server tree and its messages use.
std::wstring SlashPath(const std::wstring& backslash_path);

}  // namespace publish
