// A folder that every user's run reads and only administrators' runs write,
// below ProgramData, where ordinary users may make folders of their own.
#pragma once
#include <string>

// Whether folder is one such: no link, not writable by ordinary users
// (OrdinaryUsersCanWrite), and owned by the Administrators group or the
// system, or, for an administrator's run (administrator), by this run's
// own account. A folder an ordinary user made first fails: they could
// change it at will. False, with why ("is a link", said of the folder),
// when it is not, or not there.
bool IsAdministratorsFolder(const std::wstring& folder, bool administrator, std::wstring& why);

// For an administrator's run: makes folder (its parent must exist) when it
// is missing, owned by the Administrators group, with a protected access
// list: full control for the system and the Administrators group, read and
// run for Users, passed on to all it holds. A folder that is there already
// is used only as IsAdministratorsFolder allows; it is never changed, since
// a link an ordinary user left would turn any change onto another folder.
bool PrepareAdministratorsFolder(const std::wstring& folder, std::wstring& why);
