/*
 * Records what an installation folder held before a run and later removes only what is new. Take
 * walks the tree into existed_ as lower-cased relative names, with folders ending in a backslash.
 * RemoveWhatTheRunMade walks the tree again and deletes every name missing from that set. It then
 * tries the folders noted by NoteMadeFolders, deepest first. Take must come before the run writes
 * anything, or what the run writes counts as old.
 */
#include "updater/system/new_installation.h"

#include <windows.h>
#include "core/paths.h"
#include "framework/file.h"
#include "updater/app/log.h"
#include "updater/system/folder_removal.h"

void CInstallSnapshot::Take(const std::wstring& install_dir) {
    root_ = install_dir;
    while (!root_.empty() && root_.back() == L'\\') root_.pop_back();
    existed_.clear();
    taken_ = true;
    if (fw::FolderExists(root_) && !fw::IsLink(root_)) Record(root_, L"");
}

void CInstallSnapshot::Record(const std::wstring& folder, const std::wstring& relative) {
    fw::CFileFind find;
    for (bool more = find.FindFile(folder + L"\\*.*"); more; more = find.FindNextFile()) {
        if (find.IsDots()) continue;
        const std::wstring name = relative + find.FileName();
        const std::wstring path = folder + L"\\" + find.FileName();
        if (find.IsDirectory()) {
            existed_.insert(core::LowerAscii(name) + L"\\");
            // A link is recorded as a folder name but never entered, so nothing behind it is
            // recorded.
            if (!fw::IsLink(path)) Record(path, name + L"\\");
        } else {
            existed_.insert(core::LowerAscii(name));
        }
    }
}

void CInstallSnapshot::NoteMadeFolders(const std::vector<std::wstring>& folders) {
    made_folders_.insert(made_folders_.end(), folders.begin(), folders.end());
}

void CInstallSnapshot::Remove(const std::wstring& folder, const std::wstring& relative) const {
    fw::CFileFind find;
    for (bool more = find.FindFile(folder + L"\\*.*"); more; more = find.FindNextFile()) {
        if (find.IsDots()) continue;
        const std::wstring name = relative + find.FileName();
        const std::wstring path = folder + L"\\" + find.FileName();
        if (IsInUpdaterFolder(path)) continue;
        if (find.IsDirectory()) {
            // For example, relative "Program\Sub" is looked up as "program\sub\", the form Record
            // stored.
            const bool existed = existed_.count(core::LowerAscii(name) + L"\\") != 0;
            if (fw::IsLink(path)) {
                if (!existed) ::RemoveDirectoryW(path.c_str());
                continue;
            }
            Remove(path, name + L"\\");
            // Holding something of before (or of the user's), it stays.
            if (!existed) ::RemoveDirectoryW(path.c_str());
        } else if (!existed_.count(core::LowerAscii(name))) {
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!::DeleteFileW(path.c_str())) Log(L"not removed (error %lu): %ls", ::GetLastError(), path.c_str());
        }
    }
}

void CInstallSnapshot::RemoveWhatTheRunMade() const {
    // Without a snapshot, or when the root is gone, is a link or is the updater's folder, only the
    // made folders are tried.
    if (taken_ && fw::FolderExists(root_) && !fw::IsLink(root_) && !IsInUpdaterFolder(root_)) Remove(root_, L"");
    // The deepest first; a folder that holds anything stays.
    for (auto folder = made_folders_.rbegin(); folder != made_folders_.rend(); ++folder)
        if (!IsInUpdaterFolder(*folder)) ::RemoveDirectoryW(folder->c_str());
}
