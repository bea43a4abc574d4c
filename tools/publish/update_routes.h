// How the updater turns a list entry into the request it sends and the file
// it writes, so that the tool can place every file where the updater looks
// for it and check a tree the way the updater will read it.
#pragma once
#include <string>

namespace publish {

struct CRoute {
    // The server file requested, as it follows "software//" ("\" between folders).
    std::wstring url_path;
    bool package = false;
    // Relative to the download folder: the file written (plain) or the package
    // downloaded (package).
    std::wstring local_path;
    // Package: the folder its entries are unpacked into ("" for the download
    // folder itself).
    std::wstring unpack_folder;
};

// suite_missing: a new installation (the path loses its first folder);
// package_mode: "FileList_All_Zip.xml" was larger than the package threshold.
CRoute RouteOf(const std::wstring& entry_path, bool suite_missing, bool package_mode);

// Where a new installation puts an entry: its path without the first folder.
std::wstring WithoutFirstFolder(const std::wstring& path);
// The text after the last backslash, and the one before it ("" when none).
std::wstring FileNameOf(const std::wstring& path);
std::wstring FolderOf(const std::wstring& path);
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);

}  // namespace publish
