// A folder that only this run's user, the administrators and the system may
// touch: the work folder lies below a drive root, where every user may create
// folders, and what it holds is placed in the suite and registered.
#pragma once
#include <string>
#include <vector>

// Creates folder (its parent must exist) with an explicit, protected access
// list: full control for the current user, the Administrators group and the
// system account, inherited by everything made inside it, and nothing
// inherited from the parent; with users_may_run, the Users group may read
// and run what it holds (a suite's own folder), but not add to it. False
// when the folder exists already or cannot be made.
bool CreatePrivateFolder(const std::wstring& folder, bool users_may_run = false);

// Every folder along path (see CreateFolderPath), the deepest one, when
// this call makes it, as CreatePrivateFolder(..., true): a new
// installation's folder below a drive root, where every user may make
// folders. The folders made are added to made, the top one first.
void CreateInstallFolder(const std::wstring& path, std::vector<std::wstring>& made);

// True when folder is a real folder, not a link, that this run's user owns
// and whose access list lets in no one but the system, the administrators
// and this user, as CreatePrivateFolder makes it: a folder an earlier run of
// this user made, that no other user could fill.
bool IsOwnPrivateFolder(const std::wstring& folder);
