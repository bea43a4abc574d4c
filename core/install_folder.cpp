#include "core/install_folder.h"

#include "core/paths.h"

namespace core {

const wchar_t* const kDriveCandidates[9] = {L"c:", L"d:", L"e:", L"f:", L"g:", L"h:", L"i:", L"j:", L"k:"};

std::wstring DrivePart(const std::wstring& folder) {
    const size_t backslash = folder.find(L'\\');
    if (backslash == std::wstring::npos) return std::wstring();
    return LowerAscii(folder.substr(0, backslash));
}

bool IsDriveCandidate(const std::wstring& drive) {
    for (const wchar_t* candidate : kDriveCandidates) {
        if (drive == candidate) return true;
    }
    return false;
}

std::wstring WithTrailingBackslash(const std::wstring& folder) {
    if (!folder.empty() && folder.back() == L'\\') return folder;
    return folder + L'\\';
}

bool IsAcceptableInstallFolder(const std::wstring& folder) {
    std::wstring path = folder;
    if (!path.empty() && path.back() == L'\\') path.pop_back();
    if (path.compare(0, 2, L"\\\\") == 0 || path.find(L'%') != std::wstring::npos) return false;
    return IsFolderBelowARoot(path);
}

std::wstring RestrictedInstallFolder(const std::wstring& install_dir, bool vista_or_later, bool administrator) {
    if (!vista_or_later || administrator) return install_dir;
    const std::wstring lower = LowerAscii(install_dir);
    if (lower == L"c:\\" || lower.find(L"program files") != std::wstring::npos) return L"C:\\EMR\\Brivanta 5\\";
    return install_dir;
}

}  // namespace core
