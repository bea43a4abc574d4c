/*
 * Decides whether an existing folder may serve as one that only administrators write, and makes
 * such a folder when it is missing. IsAdministratorsFolder runs its checks in a fixed order
 * (existence, link, owner, then ordinary users' write access) and stops at the first failure,
 * putting the reason in why. PrepareAdministratorsFolder creates the folder from the fixed SDDL
 * descriptor. When the folder is there already, it falls back to those same checks, with
 * administrator set to true.
 */
#include "updater/system/administrators_folder.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <vector>
#include "framework/file.h"
#include "framework/local_memory.h"
#include "updater/system/access_rights.h"
#include "updater/system/current_user.h"

namespace {

// O:BA: owned by the Administrators group; P: nothing inherited from the
// parent; OICI: files and folders inside inherit it; 0x1200a9: read, list
// and run.
const wchar_t kFolderSddl[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

bool OwnedByAdministrators(const std::wstring& folder, bool administrator) {
    PSID owner = nullptr;
    fw::CLocalMemory<void> descriptor;
    // Only the owner is asked for. The owner SID points into the returned descriptor buffer, so
    // descriptor must outlive every use of owner below.
    if (::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                nullptr, descriptor.Receive()) != ERROR_SUCCESS ||
        !owner)
        return false;
    if (::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(owner, WinLocalSystemSid))
        return true;
    // The run's own account counts only when administrator is true. An empty SID, from an
    // unreadable token, never matches.
    std::vector<BYTE> user = CurrentUserSid();
    return administrator && !user.empty() && ::EqualSid(owner, user.data());
}

}  // namespace

bool IsAdministratorsFolder(const std::wstring& folder, bool administrator, std::wstring& why) {
    if (!fw::FolderExists(folder)) {
        why = L"is missing";
        return false;
    }
    if (fw::IsLink(folder)) {
        why = L"is a link";
        return false;
    }
    if (!OwnedByAdministrators(folder, administrator)) {
        why = administrator ? L"is owned by neither the Administrators group, the system nor this account"
                            : L"is owned by neither the Administrators group nor the system";
        return false;
    }
    if (OrdinaryUsersCanWrite(folder)) {
        why = L"can be written by ordinary users";
        return false;
    }
    return true;
}

bool PrepareAdministratorsFolder(const std::wstring& folder, std::wstring& why) {
    fw::CLocalMemory<void> descriptor;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kFolderSddl, SDDL_REVISION_1, descriptor.Receive(),
                                                                nullptr)) {
        why = L"cannot be given its access list (error " + std::to_wstring(::GetLastError()) + L")";
        return false;
    }
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor.Get(), FALSE};
    // Success means this call made the folder, so its descriptor is the one just given and no
    // further check is needed.
    if (::CreateDirectoryW(folder.c_str(), &attributes)) return true;
    const DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS) {
        why = L"cannot be made (error " + std::to_wstring(error) + L")";
        return false;
    }
    // An existing folder is never changed here; it is accepted only if it passes the checks as for
    // an administrator's run.
    return IsAdministratorsFolder(folder, true, why);
}
