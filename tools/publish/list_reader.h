// The File elements of a server list, read by a well-kept XML engine: MSXML
// on Windows, the engine the desktops themselves load the lists with, and
// libxml2 elsewhere. Neither loads anything from the network or a DTD, and a
// list with a document type declaration is refused: lists have none, and
// its entities could make a small file expand without bound.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace publish {

struct CListFile {
    // "line 12", or "File element 3" where the engine keeps no line numbers.
    std::wstring where;
    // Only direct children of the root can be pruned by the updater.
    bool below_root = false;
    std::optional<std::wstring> path;
    std::optional<std::wstring> md5;
    std::optional<std::wstring> length;
    std::optional<std::wstring> sha256;
};

// Every File element at any depth, in document order, as the updater
// enumerates them. False with what is wrong ("not well-formed XML: line L,
// column C: ...") when the file is no usable document. Raises CIoError when
// the file cannot be read.
bool ReadListFile(const std::filesystem::path& file, std::vector<CListFile>& files, std::wstring& error);

}  // namespace publish
