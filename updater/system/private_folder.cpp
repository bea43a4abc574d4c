#include "updater/system/private_folder.h"

#include <windows.h>
#include <sddl.h>
#include <vector>
#include "framework/handle.h"
#include "updater/lists/file_system.h"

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

bool CreatePrivateFolder(const std::wstring& folder, bool users_may_run) {
    const std::wstring user = CurrentUserSid();
    if (user.empty()) return false;
    // P: protected, nothing inherited; OICI: files and folders inside inherit
    // it; 0x1200a9: read, list and execute.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + user + L")" +
                              (users_may_run ? L"(A;OICI;0x1200a9;;;BU)" : L"");
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    const BOOL made = ::CreateDirectoryW(folder.c_str(), &attributes);
    ::LocalFree(descriptor);
    return made != FALSE;
}

void CreateInstallFolder(const std::wstring& path, std::vector<std::wstring>& made) {
    std::wstring folder = path;
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    const size_t cut = folder.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return;
    CreateFolderPath(folder.substr(0, cut + 1), &made);
    if (CreatePrivateFolder(folder, true)) made.push_back(folder);
}
