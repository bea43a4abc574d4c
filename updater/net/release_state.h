// The newest release manifest a desktop accepted, as its publishing time in
// a one-line file: "newest-accepted 2026-12-13T10:00:00Z".
#pragma once
#include <cstdint>
#include <optional>
#include <string>

// The time in the file; none when there is no file yet. A file that cannot
// be read as one is reported through damaged (and counts as none: the next
// accepted manifest writes it anew).
std::optional<int64_t> ReadNewestAccepted(const std::wstring& path, bool& damaged);
// Written through a file beside it and a replacing move, so a crash never
// leaves half a line; false when it could not be written.
bool WriteNewestAccepted(const std::wstring& path, int64_t published);
