// The one way the updater fetches anything from the update server: a
// blocking HTTP GET of one URL into one local file. Each call opens its own
// Internet handles, so download workers may call it at the same time.
#pragma once
#include <string>

// Fetches url (used exactly as given, doubled slashes included) into
// local_path, whose folder must exist. 0: a success status and the whole body
// is now at local_path. -1: no connection, an error status, a body cut short,
// a failed write (disk full) or the file could not be put in place; whatever
// stood at local_path before stays as it was and nothing is left beside it.
int DownloadFile(std::wstring url, std::wstring local_path);
