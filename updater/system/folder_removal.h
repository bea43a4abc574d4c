// Recursive removal of a folder tree, as far as it goes.
#pragma once
#include <string>

// Removes everything below folder (given without a trailing backslash) and
// then the folder itself; true when the folder itself is gone at the end.
// Files that cannot be deleted (read-only, in use) stay without notice, and
// so do the folders above them. A junction or symbolic link, inside the tree
// or as the folder itself, is removed as a link: the removal never descends into it, so its target
// stays untouched.
bool RemoveFolderTree(const std::wstring& folder);
