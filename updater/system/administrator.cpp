/*
 * Tests whether a token counts as the built-in Administrators group. It builds a private security
 * descriptor whose single allowing entry names that group, then asks AccessCheck for read access
 * against it. The right bits and generic mapping are the program's own, unrelated to file rights.
 * IsAdministrator first impersonates its own process, since AccessCheck needs an impersonation
 * token. It then opens the thread's token, falling back to the process token when the thread has
 * none, and passes it to PassesAdministratorCheck.
 */
#include "updater/system/administrator.h"

#include <cstdio>
#include <vector>
#include "framework/handle.h"

namespace {

// The program's own right bits in the descriptor below.
const DWORD kRightRead = 1;
const DWORD kRightWrite = 2;
const DWORD kRightsAll = kRightRead | kRightWrite;

// The built-in Administrators group, freed with FreeSid.
class CAdministratorsSid {
public:
    CAdministratorsSid() {
        SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
        // Two sub-authorities: the built-in domain, then the Administrators alias.
        if (!::AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                        0, 0, 0, 0, &sid_))
            sid_ = nullptr;
    }
    CAdministratorsSid(const CAdministratorsSid&) = delete;
    CAdministratorsSid& operator=(const CAdministratorsSid&) = delete;
    ~CAdministratorsSid() {
        if (sid_) ::FreeSid(sid_);
    }
    PSID Get() const { return sid_; }

private:
    PSID sid_ = nullptr;
};

// The thread impersonating its own process, ended when the object goes.
class CSelfImpersonation {
public:
    // active_ records whether impersonation began, so only a successful one is reverted.
    CSelfImpersonation() : active_(::ImpersonateSelf(SecurityImpersonation) != FALSE) {}
    CSelfImpersonation(const CSelfImpersonation&) = delete;
    CSelfImpersonation& operator=(const CSelfImpersonation&) = delete;
    ~CSelfImpersonation() {
        if (active_) ::RevertToSelf();
    }

private:
    bool active_;
};

}  // namespace

bool PassesAdministratorCheck(HANDLE token) {
    CAdministratorsSid administrators;
    if (!administrators.Get()) return false;

    // One allowing entry; the identifier's first double word overlaps the
    // entry's last field (SidStart), hence the 4 bytes less.
    const DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(administrators.Get()) -
                           sizeof(DWORD);
    // Sized in double words, rounded up, for the list's alignment. Example: 8 for the list header,
    // 12 for the entry, 16 for the group's SID, less 4, gives 32 bytes, or 8 double words.
    std::vector<DWORD> acl_buffer((acl_size + sizeof(DWORD) - 1) / sizeof(DWORD));
    PACL acl = reinterpret_cast<PACL>(acl_buffer.data());
    SECURITY_DESCRIPTOR descriptor{};
    // Any failing step while building the descriptor answers false, as if the token were no
    // administrator.
    if (!::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::InitializeAcl(acl, acl_size, ACL_REVISION2) ||
        !::AddAccessAllowedAce(acl, ACL_REVISION2, kRightsAll, administrators.Get()) ||
        !::SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorGroup(&descriptor, administrators.Get(), FALSE) ||
        !::SetSecurityDescriptorOwner(&descriptor, administrators.Get(), FALSE) ||
        !::IsValidSecurityDescriptor(&descriptor))
        return false;

    // Generic read maps to the read bit, generic write to the write bit, and execute to nothing.
    GENERIC_MAPPING mapping = {kRightRead, kRightWrite, 0, kRightsAll};
    // The union gives AccessCheck room for a privilege set; privileges_size tells it that room.
    union {
        PRIVILEGE_SET set;
        BYTE bytes[20];
    } privileges{};
    DWORD privileges_size = sizeof(privileges);
    DWORD granted = 0;
    BOOL allowed = FALSE;
    if (!::AccessCheck(&descriptor, token, kRightRead, &mapping, &privileges.set, &privileges_size, &granted,
                       &allowed)) {
        // The updater has no console; the text helps only when it gets one.
        std::printf("AccessCheck()   failed   with   error   %lu\n", ::GetLastError());
        return false;
    }
    return allowed != FALSE;
}

bool IsAdministrator() {
    CSelfImpersonation impersonation;
    HANDLE opened = nullptr;
    // A failure other than the thread having no token answers false.
    if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &opened)) {
        if (::GetLastError() != ERROR_NO_TOKEN) return false;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &opened)) return false;
    }
    fw::CHandle token(opened);
    return PassesAdministratorCheck(token.Get());
}
