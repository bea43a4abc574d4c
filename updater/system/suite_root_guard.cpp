#include "updater/system/suite_root_guard.h"

#include <windows.h>
#include <shlobj.h>
#include "core/paths.h"
#include "core/suite_root.h"

namespace {

// True when folder is protected or lies below root (or is root itself).
bool Contains(const std::wstring& root, std::wstring folder) {
    folder = core::LowerAscii(folder);
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder.compare(0, root.size(), root) == 0 && (folder.size() == root.size() || folder[root.size()] == L'\\');
}

}  // namespace

bool HoldsASystemFolder(const std::wstring& folder) {
    const std::wstring root = core::LowerAscii(folder);
    const int folders[] = {CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_PROFILE};
    for (int csidl : folders) {
        wchar_t path[MAX_PATH] = {};
        if (SUCCEEDED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)) && path[0] &&
            Contains(root, path))
            return true;
    }
    return false;
}

std::wstring SuiteRootToRemove(const std::wstring& suite_executable) {
    std::wstring root = core::SuiteRootOf(suite_executable);
    if (root.empty() || HoldsASystemFolder(root)) return std::wstring();
    return root;
}
