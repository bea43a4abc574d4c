#include "updater/system/folder_removal.h"

#include <windows.h>
#include "framework/file.h"

bool RemoveFolderTree(const std::wstring& folder) {
    if (fw::IsLink(folder)) return ::RemoveDirectoryW(folder.c_str()) != FALSE;  // the link only
    fw::CFileFind find;
    for (bool more = find.FindFile(folder + L"\\*.*"); more; more = find.FindNextFile()) {
        if (find.IsDots()) continue;
        const std::wstring path = folder + L"\\" + find.FileName();
        if (find.IsDirectory())
            RemoveFolderTree(path);
        else
            ::DeleteFileW(path.c_str());
    }
    find.Close();
    return ::RemoveDirectoryW(folder.c_str()) != FALSE;
}
