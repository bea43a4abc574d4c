// Which list paths can travel the whole way: into an XML attribute, through
// an unescaped request URL to any static HTTP server, and onto a Windows
// desktop's disk under the same name.
#pragma once
#include <string>

namespace publish {

// Empty when the path ("\" between folders) can be published; otherwise why not.
std::wstring NameFault(const std::wstring& path);

// Names beyond ASCII reach the server in the desktop's ANSI code page, so
// they are found only by a server that maps them back.
bool IsAscii(const std::wstring& text);

}  // namespace publish
