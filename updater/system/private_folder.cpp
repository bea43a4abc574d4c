/*
 * Creates folders with explicit, protected access lists, built as SDDL text around the current
 * user's SID, and checks whether an existing folder can be taken as this run's own.
 * CreateFolderWith turns a descriptor string into SECURITY_ATTRIBUTES for CreateDirectoryW.
 * CreatePrivateFolder and CreateInstallFolder compose those strings, the latter from
 * InstallAccessFor. IsOwnedByThisRun looks only at the owner; IsOwnPrivateFolder also looks at
 * every entry of the access list, through LetsInOnly.
 */
#include "updater/system/private_folder.h"

#include <windows.h>
#include <sddl.h>
#include <aclapi.h>
#include <vector>
#include "framework/file.h"
#include "updater/lists/file_system.h"
#include "updater/system/administrator.h"
#include "updater/system/current_user.h"

namespace {

// P: protected, nothing inherited; OICI: files and folders inside inherit
// it. 0x1200a9: read, list and run; 0x1301bf: that and write, add and
// delete (what Windows calls Modify).
const wchar_t kOwners[] = L"(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
const wchar_t kUsersRun[] = L"(A;OICI;0x1200a9;;;BU)";
const wchar_t kUsersModify[] = L"(A;OICI;0x1301bf;;;BU)";

bool CreateFolderWith(const std::wstring& folder, const std::wstring& sddl) {
    // An empty string means the folder takes whatever its parent passes on.
    if (sddl.empty()) return ::CreateDirectoryW(folder.c_str(), nullptr) != FALSE;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    const BOOL made = ::CreateDirectoryW(folder.c_str(), &attributes);
    ::LocalFree(descriptor);
    return made != FALSE;
}

}  // namespace

std::wstring CurrentUserSidText() {
    std::vector<BYTE> user = CurrentUserSid();
    wchar_t* text = nullptr;
    // The SID text is allocated by the system and freed once it is copied.
    if (user.empty() || !::ConvertSidToStringSidW(user.data(), &text)) return std::wstring();
    std::wstring sid(text);
    ::LocalFree(text);
    return sid;
}

bool CreatePrivateFolder(const std::wstring& folder) {
    const std::wstring user = CurrentUserSidText();
    if (user.empty()) return false;
    // For example, user "S-1-5-21-1-2-3-1001" gives "D:P", then the system and Administrators
    // entries, then "(A;OICI;FA;;;S-1-5-21-1-2-3-1001)".
    return CreateFolderWith(folder, L"D:P" + std::wstring(kOwners) + L"(A;OICI;FA;;;" + user + L")");
}

InstallFolderAccess InstallAccessFor(const std::wstring& user_sid, bool locked) {
    const std::wstring owners = L"D:P" + std::wstring(kOwners) + L"(A;OICI;FA;;;" + user_sid + L")";
    // working is the same Modify entry either way and has no P flag, so it adds to what the folder
    // inherits.
    if (!locked) return {owners + kUsersModify, L"D:" + std::wstring(kUsersModify)};
    return {owners + kUsersRun, L"D:" + std::wstring(kUsersModify)};
}

void CreateInstallFolder(const std::wstring& path, bool locked, std::vector<std::wstring>& made) {
    std::wstring folder = path;
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    const size_t cut = folder.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return;
    // The parent path, with its trailing backslash, is made first, and CreateFolderPath adds the
    // folders it made to made.
    CreateFolderPath(folder.substr(0, cut + 1), &made);
    const std::wstring user = CurrentUserSidText();
    if (user.empty()) return;
    const InstallFolderAccess access = InstallAccessFor(user, locked);
    // A folder that exists already is left as it is and is not added to made.
    if (!CreateFolderWith(folder, access.root)) return;
    made.push_back(folder);
    if (!locked) return;
    // The suite writes its working files here for whoever uses it, also
    // where IT locked the rest.
    if (CreateFolderWith(folder + L"\\program", L"")) made.push_back(folder + L"\\program");
    if (CreateFolderWith(folder + L"\\program\\med3_temp", access.working))
        made.push_back(folder + L"\\program\\med3_temp");
}

bool IsOwnedByThisRun(const std::wstring& path) {
    const std::vector<BYTE> user = CurrentUserSid();
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (user.empty() || ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                                nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    PSID administrators = nullptr;
    // The user's own SID always counts. The Administrators group as owner counts only when this
    // run is an administrator's.
    bool ours = owner && ::EqualSid(owner, const_cast<BYTE*>(user.data()));
    if (!ours && owner && IsAdministrator() && ::ConvertStringSidToSidW(L"S-1-5-32-544", &administrators))
        ours = ::EqualSid(owner, administrators);
    ::LocalFree(administrators);
    ::LocalFree(descriptor);
    return ours;
}

namespace {

// Every entry of the list lets in the system, the administrators or user
// alone: what CreatePrivateFolder gives, and nothing a parent passed on.
bool LetsInOnly(PACL dacl, const std::vector<BYTE>& user) {
    PSID system = nullptr;
    PSID administrators = nullptr;
    // If either well-known SID cannot be built, known is false and the list fails the check.
    const bool known = ::ConvertStringSidToSidW(L"S-1-5-18", &system) &&
                       ::ConvertStringSidToSidW(L"S-1-5-32-544", &administrators);
    bool only = known;
    for (DWORD i = 0; only && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        // Any entry that is not a plain allow entry, a deny entry included, fails the check.
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) {
            only = false;
            break;
        }
        PSID sid = &ace->SidStart;
        only = ::EqualSid(sid, system) || ::EqualSid(sid, administrators) ||
               ::EqualSid(sid, const_cast<BYTE*>(user.data()));
    }
    ::LocalFree(system);
    ::LocalFree(administrators);
    return only;
}

}  // namespace

bool IsOwnPrivateFolder(const std::wstring& folder) {
    if (!fw::FolderExists(folder) || fw::IsLink(folder)) return false;
    const std::vector<BYTE> user = CurrentUserSid();
    if (user.empty()) return false;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    // No list at all lets everyone in.
    const bool own = owner && dacl && ::EqualSid(owner, const_cast<BYTE*>(user.data())) && LetsInOnly(dacl, user);
    ::LocalFree(descriptor);
    return own;
}
