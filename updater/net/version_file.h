// Reading a version text file ("productinfo.txt").
#pragma once
#include <string>

// The file as text: UTF-16 when it starts with a byte-order mark (the mark
// stays the first character), otherwise the ANSI code page; a zero character
// ends the text. Raises fw::CFileError when the file cannot be read.
std::wstring ReadVersionText(const std::wstring& path);

// The user's temporary folder as the system reports it, ending in a backslash.
std::wstring TempFolder();
