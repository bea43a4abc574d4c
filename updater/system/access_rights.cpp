/*
 * Decides whether ordinary users may change a file or folder by reading its access list and
 * walking it the way the system's access check does. OrdinaryUsersCanWrite fetches the list by
 * path and hands it to LetsOrdinaryUsersWrite. That function maps each allowing or denying entry
 * for one of the four broad groups to file rights, and lets the first entry naming a write-like
 * right settle that right. The answer is true when any such right ends up allowed.
 */
#include "updater/system/access_rights.h"

#include <windows.h>
#include <aclapi.h>
#include "framework/local_memory.h"

namespace {

const DWORD kWriteLike = FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER;

// One well-known SID in a buffer of its own: nothing to free.
class CWellKnownSid {
public:
    // size starts as the buffer's full room; on failure known_ stays false, so Is matches no SID.
    explicit CWellKnownSid(WELL_KNOWN_SID_TYPE type) {
        DWORD size = sizeof(sid_);
        known_ = ::CreateWellKnownSid(type, nullptr, sid_, &size) != FALSE;
    }
    bool Is(PSID sid) const { return known_ && ::EqualSid(const_cast<BYTE*>(sid_), sid); }

private:
    BYTE sid_[SECURITY_MAX_SID_SIZE] = {};
    bool known_ = false;
};

bool IsOrdinaryUsers(PSID sid) {
    for (WELL_KNOWN_SID_TYPE group : {WinWorldSid, WinAuthenticatedUserSid, WinBuiltinUsersSid, WinInteractiveSid})
        if (CWellKnownSid(group).Is(sid)) return true;
    return false;
}

}  // namespace

bool OrdinaryUsersCanWrite(const std::wstring& path) {
    PACL dacl = nullptr;
    fw::CLocalMemory<void> descriptor;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, descriptor.Receive()) != ERROR_SUCCESS)
        return true;
    return LetsOrdinaryUsersWrite(dacl);
}

bool LetsOrdinaryUsersWrite(const ACL* dacl) {
    if (!dacl) return true;
    GENERIC_MAPPING file_mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    // As the system's access check goes: in order, the first entry that
    // names a right decides it.
    DWORD allowed = 0;
    DWORD denied = 0;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        // Inherit-only entries apply to children only and never to the object itself.
        if (!::GetAce(const_cast<ACL*>(dacl), i, reinterpret_cast<void**>(&header)) ||
            (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        const bool allows = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
        if (!allows && header->AceType != ACCESS_DENIED_ACE_TYPE) continue;
        // Both kinds share the layout: mask, then the SID.
        ACCESS_ALLOWED_ACE* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        if (!IsOrdinaryUsers(&ace->SidStart)) continue;
        DWORD mask = ace->Mask;
        ::MapGenericMask(&mask, &file_mapping);
        // Only rights no earlier entry decided are taken. Example: a deny of DELETE, then an allow
        // of write data and DELETE, leaves allowed holding write data only, so the answer is true.
        const DWORD undecided = mask & kWriteLike & ~(allowed | denied);
        (allows ? allowed : denied) |= undecided;
    }
    return allowed != 0;
}
