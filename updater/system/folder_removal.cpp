/*
 * Removes folder trees depth first, clearing read-only before deleting and logging the files that
 * stay. Nothing in or under the running program's own folder is ever touched, compared in every
 * spelling that IsSameOrInside knows.
 */
#include "updater/system/folder_removal.h"

#include <windows.h>
#include "core/paths.h"
#include "framework/file.h"
#include "updater/app/log.h"
#include "updater/system/path_spellings.h"

std::wstring UpdaterFolder() {
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the name was cut short. The folder is then empty, and
    // IsInUpdaterFolder reports false for every path.
    if (length == 0 || length >= MAX_PATH) return std::wstring();
    return core::CutAtLastBackslash(std::wstring(path, length));
}

bool IsInUpdaterFolder(const std::wstring& path) {
    // Worked out on the first call and kept for the life of the process.
    static const std::wstring updater = UpdaterFolder();
    return !updater.empty() && IsSameOrInside(path, updater);
}

void ClearReadOnly(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

bool DeleteOwnFile(const std::wstring& path) {
    ClearReadOnly(path);
    return ::DeleteFileW(path.c_str()) != FALSE;
}

bool RemoveFolderTree(const std::wstring& folder) {
    // Checked at every level, so the updater's folder is skipped wherever the recursion meets it,
    // and the folders above it then fail to go.
    if (IsInUpdaterFolder(folder)) {
        Log(L"not removed, the updater's own folder: %ls", folder.c_str());
        return false;
    }
    if (fw::IsLink(folder)) return ::RemoveDirectoryW(folder.c_str()) != FALSE;  // the link only
    fw::CFileFind find;
    for (bool more = find.FindFile(folder + L"\\*.*"); more; more = find.FindNextFile()) {
        if (find.IsDots()) continue;
        const std::wstring path = folder + L"\\" + find.FileName();
        if (find.IsDirectory())
            RemoveFolderTree(path);
        else if (!DeleteOwnFile(path))
            Log(L"not removed (error %lu): %ls", ::GetLastError(), path.c_str());
    }
    find.Close();
    ClearReadOnly(folder);  // a read-only folder refuses its removal
    return ::RemoveDirectoryW(folder.c_str()) != FALSE;
}
