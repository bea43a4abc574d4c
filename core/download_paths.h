// Where a download list entry is fetched from and written to. The entry's
// Path comes from the server; it names a file below the download folder and
// the same file below the server's "software//" folder.
#pragma once
#include <string>

namespace core {

struct EntryLocations {
    // The plain file's place below the download folder, and its folder
    // (taken before the ".zip" rule, as the folder the worker creates).
    std::wstring target_path;
    std::wstring target_folder;
    // Where the package is stored before it is unpacked.
    std::wstring package_path;
    std::wstring entry_url;
    std::wstring package_url;
};

// A new installation drops the list's top folder ("Brivanta\" or
// "BrivantaAll\"): everything up to and including the first separator
// (backslash or slash).
std::wstring EntryRelativePath(const std::wstring& path, bool suite_missing);

// install_dir ends with a backslash; server_url is completed (it ends in a
// separator). Packages are named with a further ".zip" in package mode for an
// installed suite; a new installation's list names them as they are.
EntryLocations LocateEntry(const std::wstring& path, const std::wstring& install_dir,
                           const std::wstring& server_url, bool suite_missing, bool package_mode);

// False when the entry's Path is rooted, names a drive, a share or a stream
// (any ':'), climbs above its own start, or when its target or package would
// not lie below install_dir: parent steps that climb out, or the ".zip" rule
// turning a name into one.
bool IsEntryInsideFolder(const std::wstring& path, bool suite_missing, const EntryLocations& where,
                         const std::wstring& install_dir);

}  // namespace core
