// Who may change a file or folder, as its access list says: for the log's
// warnings and the desktop's own check.
#pragma once
#include <windows.h>
#include <string>

// True when the access list of path (a file or a folder) lets ordinary users
// change it (LetsOrdinaryUsersWrite). An object whose list cannot be read
// counts as writable, since nothing shows that it is not.
bool OrdinaryUsersCanWrite(const std::wstring& path);

// The verdict on one list: the first entry that speaks of a write-like right
// (write or append data, which in a folder is adding files or folders,
// delete, delete a child, change the list or the owner, generic write or
// all) for Everyone, Authenticated Users, Users or Interactive allows it;
// every ordinary user's token holds all four. Entries for the children
// only are passed over. No list (a NULL DACL) lets everyone in.
bool LetsOrdinaryUsersWrite(const ACL* dacl);
