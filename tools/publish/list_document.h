// The text of a server file list: UTF-8 with a declaration, one root, every
// `File` element a direct child of the root (the updater prunes entries by
// removing them from the root), attributes `Path`, `MD5`, `Length` and
// `SHA256`, which desktops holding the release key require.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/release_manifest.h"

namespace publish {

struct CListEntry {
    std::wstring path;  // "\" between folders
    std::wstring md5;
    uint64_t length = 0;
    core::Sha256 sha256{};
};

// An attribute value in double quotes: markup characters and the white
// space that attribute normalisation would turn into blanks are escaped.
std::string EscapeAttribute(const std::wstring& value);

// minimum_size > 0 pads the document with a comment after the root until it
// has at least that many bytes.
std::string ListDocument(const std::vector<CListEntry>& entries, const std::wstring& comment, size_t minimum_size);

}  // namespace publish
