#include "updater/system/suite_root_guard.h"

#include <windows.h>
#include <shlobj.h>
#include <vector>
#include "core/paths.h"
#include "core/suite_root.h"
#include "framework/file.h"
#include "updater/system/path_spellings.h"

namespace {

// The folders whose removal would harm the system or its users. The shipped
// program is 32-bit: on 64-bit Windows the shell gives it the 32-bit program
// folders for the 64-bit ones as well, so the 64-bit folders come from the
// environment.
std::vector<std::wstring> SystemFolders() {
    std::vector<std::wstring> folders;
    const int csidls[] = {CSIDL_WINDOWS,       CSIDL_SYSTEM,
                          CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86,
                          CSIDL_PROFILE,       CSIDL_COMMON_APPDATA,
                          CSIDL_PROGRAM_FILES_COMMON, CSIDL_PROGRAM_FILES_COMMONX86,
                          CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_APPDATA, CSIDL_LOCAL_APPDATA,
                          CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_DOCUMENTS};
    for (int csidl : csidls) {
        wchar_t path[MAX_PATH] = {};
        if (SUCCEEDED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)) && path[0])
            folders.push_back(path);
    }
    for (const wchar_t* variable : {L"ProgramW6432", L"CommonProgramW6432"}) {
        wchar_t path[MAX_PATH] = {};
        const DWORD length = ::GetEnvironmentVariableW(variable, path, MAX_PATH);
        if (length > 0 && length < MAX_PATH) folders.push_back(path);
    }
    return folders;
}

}  // namespace

// The folder and each system folder are compared as given and in their long
// forms, so that an 8.3 spelling of either (a registry value may hold one)
// does not slip through.
bool HoldsASystemFolder(const std::wstring& folder) {
    for (const std::wstring& system_folder : SystemFolders())
        if (IsSameOrInside(system_folder, folder)) return true;
    return false;
}

bool IsAProfileOrAbove(const std::wstring& folder) {
    wchar_t profile[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile)) || !profile[0])
        return false;
    // Every user's profile lies in the folder that holds this user's.
    const std::wstring profiles = core::CutAtLastBackslash(profile);
    if (IsSameOrInside(profiles, folder)) return true;
    for (const std::wstring& spelling : Spellings(folder))
        for (const std::wstring& parent : Spellings(profiles))
            if (core::CutAtLastBackslash(spelling) == parent) return true;
    return false;
}

bool HoldsTheSuite(const std::wstring& root, const std::wstring& suite_executable) {
    const std::wstring program = core::CutAtLastBackslash(suite_executable);
    return fw::FileExists(root + L"\\productinfo.txt") && fw::FileExists(suite_executable) &&
           core::LowerAscii(program.substr(program.rfind(L'\\') + 1)) == L"program";
}

std::wstring SuiteRootToRemove(const std::wstring& suite_executable) {
    std::wstring root = core::SuiteRootOf(suite_executable);
    if (root.empty() || root.find(L'%') != std::wstring::npos || HoldsASystemFolder(root) ||
        IsAProfileOrAbove(root) || !HoldsTheSuite(root, suite_executable))
        return std::wstring();
    return root;
}
