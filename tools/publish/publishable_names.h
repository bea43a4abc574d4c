// Which list paths can travel the whole way: into an XML attribute, through
// an unescaped request URL to any static HTTP server, and onto a Windows
// desktop's disk under the same name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace publish {

// The largest file that desktops take: the updater reads a list's Length and
// a package entry's sizes as signed 32-bit numbers.
constexpr uint64_t kMaxFileSize = 2147483647;

// Desktops hold paths of at most 259 characters (260 with the terminating
// NUL). A file lands in the suite's folder, or as a package in the updater's
// download folder, so a release path must leave room for that folder and for
// ".zip". The allowance covers "C:\Program Files (x86)\Brivanta 5\" (34
// characters) with some to spare.
constexpr size_t kMaxDesktopPath = 259;
constexpr size_t kDesktopFolderAllowance = 40;
constexpr size_t kMaxReleasePath = kMaxDesktopPath - kDesktopFolderAllowance - 4;

// Empty when the path ("\" between folders) can be published; otherwise why not.
std::wstring NameFault(const std::wstring& path);

// Empty when a release path (below "Brivanta\") fits on the desktops;
// otherwise why not. Counted in UTF-16 units, as Windows counts.
std::wstring LengthFault(const std::wstring& relative);

// Names beyond ASCII reach the server in the desktop's ANSI code page, so
// they are found only by a server that maps them back.
bool IsAscii(const std::wstring& text);

}  // namespace publish
