// A folder that only this run's user, the administrators and the system may
// touch: the work folder lies below a drive root, where every user may create
// folders, and what it holds is placed in the suite and registered.
#pragma once
#include <string>

// Creates folder (its parent must exist) with an explicit, protected access
// list: full control for the current user, the Administrators group and the
// system account, inherited by everything made inside it, and nothing
// inherited from the parent. False when the folder exists already or cannot
// be made.
bool CreatePrivateFolder(const std::wstring& folder);
