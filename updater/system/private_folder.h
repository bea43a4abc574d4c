// A folder that only this run's user, the administrators and the system may
// touch: the work folder lies below a drive root, where every user may create
// folders, and what it holds is placed in the suite and registered.
#pragma once
#include <string>
#include <vector>

// The current user's SID as text ("S-1-5-21-..."); empty when unknown.
std::wstring CurrentUserSidText();

// Creates folder (its parent must exist) with an explicit, protected access
// list: full control for the current user, the Administrators group and the
// system account, inherited by everything made inside it, and nothing
// inherited from the parent. False when the folder exists already or cannot
// be made.
bool CreatePrivateFolder(const std::wstring& folder);

// Who may do what in a new installation's folder, as a security descriptor
// in SDDL: full control for the system, the Administrators group and the
// installing user; the desktop's users (Users) may change the whole suite
// (whoever logs on updates it), or, locked to administrators, only read and
// run it. The suite's own working folder is given in working.
struct InstallFolderAccess {
    std::wstring root;     // protected, inherited by everything inside
    std::wstring working;  // "program\med3_temp": added to what it inherits
};
InstallFolderAccess InstallAccessFor(const std::wstring& user_sid, bool locked);

// Every folder along path (see CreateFolderPath), the deepest one, when
// this call makes it, with InstallAccessFor's root list, and, locked,
// inside it "program\med3_temp", which the suite writes for every user, with its
// working list: a new installation's folder below a drive root, where
// every user may make folders. The folders made are added to made, the top
// one first.
void CreateInstallFolder(const std::wstring& path, bool locked, std::vector<std::wstring>& made);

// Whether this run may take path as its own: its owner is this user or,
// for a run of an administrator, the Administrators group (which owns what
// an administrator makes). A folder another account made is never adopted.
bool IsOwnedByThisRun(const std::wstring& path);

// True when folder is a real folder, not a link, that this run's user owns
// and whose access list lets in no one but the system, the administrators
// and this user, as CreatePrivateFolder makes it: a folder an earlier run of
// this user made, that no other user could fill.
bool IsOwnPrivateFolder(const std::wstring& folder);
