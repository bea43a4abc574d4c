#include "updater/system/suite_root_guard.h"

#include <windows.h>
#include <shlobj.h>
#include <vector>
#include "core/paths.h"
#include "core/suite_root.h"

namespace {

// Lower-case ASCII, without trailing backslashes, as the roots are compared.
std::wstring Comparable(std::wstring path) {
    path = core::LowerAscii(path);
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

// The long form of an existing path (a registry value or an environment
// variable may spell a folder in its 8.3 short form); empty when the path
// does not exist or has no other spelling.
std::wstring LongForm(const std::wstring& path) {
    const DWORD needed = ::GetLongPathNameW(path.c_str(), nullptr, 0);
    if (needed == 0) return std::wstring();
    std::vector<wchar_t> buffer(needed + 1);
    const DWORD length = ::GetLongPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) return std::wstring();
    std::wstring long_form(buffer.data(), length);
    return Comparable(long_form) == Comparable(path) ? std::wstring() : long_form;
}

// The path as given and its long form, both comparable.
std::vector<std::wstring> Spellings(const std::wstring& path) {
    std::vector<std::wstring> spellings = {Comparable(path)};
    const std::wstring long_form = LongForm(path);
    if (!long_form.empty()) spellings.push_back(Comparable(long_form));
    return spellings;
}

// True when folder lies below root or is root itself (both comparable).
bool Contains(const std::wstring& root, const std::wstring& folder) {
    return !folder.empty() && folder.compare(0, root.size(), root) == 0 &&
           (folder.size() == root.size() || folder[root.size()] == L'\\');
}

// The folders whose removal would harm the system or its users. The shipped
// program is 32-bit: on 64-bit Windows the shell gives it the 32-bit program
// folders for the 64-bit ones as well, so the 64-bit folders come from the
// environment.
std::vector<std::wstring> SystemFolders() {
    std::vector<std::wstring> folders;
    const int csidls[] = {CSIDL_WINDOWS,       CSIDL_SYSTEM,
                          CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86,
                          CSIDL_PROFILE,       CSIDL_COMMON_APPDATA,
                          CSIDL_PROGRAM_FILES_COMMON, CSIDL_PROGRAM_FILES_COMMONX86};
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
    const std::vector<std::wstring> roots = Spellings(folder);
    for (const std::wstring& system_folder : SystemFolders())
        for (const std::wstring& spelling : Spellings(system_folder))
            for (const std::wstring& root : roots)
                if (Contains(root, spelling)) return true;
    return false;
}

std::wstring SuiteRootToRemove(const std::wstring& suite_executable) {
    std::wstring root = core::SuiteRootOf(suite_executable);
    if (root.empty() || HoldsASystemFolder(root)) return std::wstring();
    return root;
}
