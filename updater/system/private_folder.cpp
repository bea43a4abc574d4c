#include "updater/system/private_folder.h"

#include <windows.h>
#include <sddl.h>
#include <vector>
#include "framework/handle.h"

namespace {

// The current user's SID as text ("S-1-5-21-..."); empty when unknown.
std::wstring CurrentUserSid() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::wstring();
    fw::CHandle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return std::wstring();
    std::vector<BYTE> buffer(size);
    if (!::GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size)) return std::wstring();
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return std::wstring();
    std::wstring sid(text);
    ::LocalFree(text);
    return sid;
}

}  // namespace

bool CreatePrivateFolder(const std::wstring& folder) {
    const std::wstring user = CurrentUserSid();
    if (user.empty()) return false;
    // P: protected, nothing inherited; OICI: files and folders inside inherit it.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + user + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    const BOOL made = ::CreateDirectoryW(folder.c_str(), &attributes);
    ::LocalFree(descriptor);
    return made != FALSE;
}
