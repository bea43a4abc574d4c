// The signed release manifest as the tool writes and reads it: which of the
// served files it names, and how a version text becomes its version field.
#pragma once
#include <string>
#include <vector>

#include "core/release_manifest.h"

namespace publish {

// The files a desktop takes on the manifest's word, below software/: the
// version text and the three lists, and the settings copy when served.
std::vector<std::wstring> SignedFiles(bool with_ini);

// The version field: the text's UTF-8 bytes, every byte outside '!'..'~'
// and '%' itself as "%XX", so that any version text is one field.
std::string ManifestVersion(const std::wstring& text);

// "Brivanta\productinfo.txt" -> "software/Brivanta/productinfo.txt", the
// path below the server's root.
std::string ManifestPath(const std::wstring& list_path);

// The manifest's line for a file's bytes as published.
core::ManifestFile ManifestFileOf(const std::wstring& list_path, const std::string& bytes);

}  // namespace publish
