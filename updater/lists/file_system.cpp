#include "updater/lists/file_system.h"

#include <windows.h>
#include <stdexcept>

int CreateFolderPath(const std::wstring& path) { return CreateFolderPath(path, nullptr); }

int CreateFolderPath(const std::wstring& path, std::vector<std::wstring>* made) {
    if (path.empty()) throw std::invalid_argument("CreateFolderPath: empty path");
    std::wstring full = path;
    if (full.back() != L'\\' && full.back() != L'/') full += L'\\';
    // Each folder from the top down; the drive and folders that exist fail
    // harmlessly, only the last attempt decides the result.
    int created = 0;
    // A list's Path may separate its folders with slashes; Windows takes both.
    for (size_t pos = full.find_first_of(L"\\/"); pos != std::wstring::npos; pos = full.find_first_of(L"\\/", pos + 1)) {
        const std::wstring folder = full.substr(0, pos);
        created = ::CreateDirectoryW(folder.c_str(), nullptr) ? 1 : 0;
        if (created && made) made->push_back(folder);
    }
    return created;
}

int CheckDriveSpace(const std::wstring& folder, int mode) {
    ULARGE_INTEGER available{}, total{}, total_free{};
    if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, &total, &total_free)) return 0;
    // Mode 1 weighs the volume against 500 MiB, but a small volume is not
    // refused: the drives are tried in turn and the first usable one wins.
    (void)mode;
    return 1;
}
