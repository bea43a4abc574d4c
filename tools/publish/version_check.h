// The version text "productinfo.txt" as the updater reads it: a byte-order
// mark FF FE or FE FF makes it UTF-16 little-endian (the mark included),
// anything else is read in the desktop's ANSI code page; a zero character
// ends it. The comparison takes the last three comma-separated fields as
// decimal numbers.
#pragma once
#include <string>
#include <vector>

namespace publish {

struct CVersionReading {
    std::wstring text;
    std::vector<std::wstring> faults;    // the comparison goes wrong
    std::vector<std::wstring> warnings;  // works, but depends on the desktop
};

CVersionReading ReadVersionFile(const std::string& bytes);

// The file for a version text: plain bytes when it is ASCII, otherwise
// UTF-16 little-endian with a byte-order mark, the one form that every
// desktop reads the same way.
std::string VersionFileBytes(const std::wstring& text);

}  // namespace publish
