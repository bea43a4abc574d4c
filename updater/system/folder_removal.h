// Recursive removal of a folder tree, as far as it goes, and the one folder
// that no removal of this program ever reaches: the folder that holds the
// running program (its settings file and log lie there, and it may lie
// inside the suite's folder).
#pragma once
#include <string>

// The folder of the running program, without a trailing backslash.
std::wstring UpdaterFolder();
// True when path is the updater's folder or lies inside it, in any spelling.
bool IsInUpdaterFolder(const std::wstring& path);

// Deletes a file that the program itself made, kept or unpacked, read-only
// or not (a package may carry the attribute, and Wine shows a file without
// Unix write permission as read-only).
bool DeleteOwnFile(const std::wstring& path);
// Takes the read-only attribute off a file or folder of the program's own.
void ClearReadOnly(const std::wstring& path);

// Removes everything below folder (given without a trailing backslash) and
// then the folder itself; true when the folder itself is gone at the end.
// Read-only files and folders go too, as `rd /s` removes them. Files that
// cannot be deleted (in use) stay, each named in the log, and so do the
// folders above them. A junction or symbolic link, inside
// the tree or as the folder itself, is removed as a link: the removal never
// descends into it, so its target stays untouched. The updater's folder is
// passed over with everything in it, wherever it lies in the tree.
bool RemoveFolderTree(const std::wstring& folder);
