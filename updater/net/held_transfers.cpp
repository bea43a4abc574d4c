#include "updater/net/held_transfers.h"

#include <windows.h>
#include "core/download_paths.h"
#include "core/paths.h"
#include "core/resume_rules.h"
#include "framework/file.h"
#include "updater/app/log.h"
#include "updater/app/update_state.h"
#include "updater/system/folder_removal.h"

namespace {

void AddHeld(std::set<std::wstring>& held, const std::wstring& target, const std::wstring& md5) {
    const auto partial = core::PartialPathFor(target, md5);
    if (!partial) return;
    held.insert(core::LowerAscii(*partial));
    held.insert(core::LowerAscii(core::ValidatorPathFor(*partial)));
}

}  // namespace

std::set<std::wstring> HeldTransferFiles(const CUpdateState& state) {
    std::set<std::wstring> held;
    const bool new_installation = state.suite_missing != 0;
    const bool package_mode = state.big_list_flag == 1;
    for (const DownloadListEntry& entry : state.download_entries) {
        if (!entry.has_path || !entry.md5) continue;
        const core::EntryLocations where =
            core::LocateEntry(entry.path, state.install_dir, state.server_url, new_installation, package_mode);
        if (!core::IsEntryInsideFolder(entry.path, new_installation, where, state.install_dir)) continue;
        AddHeld(held, where.target_path, *entry.md5);
        if (package_mode) AddHeld(held, where.package_path, *entry.md5);
    }
    return held;
}

void EmptyFolderBut(const std::wstring& folder, const std::set<std::wstring>& keep) {
    fw::CFileFind find;
    for (bool more = find.FindFile(folder + L"\\*.*"); more; more = find.FindNextFile()) {
        if (find.IsDots()) continue;
        const std::wstring path = folder + L"\\" + find.FileName();
        // As every removal of this program: never the updater's own folder.
        if (IsInUpdaterFolder(path)) continue;
        if (fw::IsLink(path)) {
            if (!::RemoveDirectoryW(path.c_str())) ::DeleteFileW(path.c_str());
        } else if (find.IsDirectory()) {
            EmptyFolderBut(path, keep);
            ::RemoveDirectoryW(path.c_str());
        } else if (keep.count(core::LowerAscii(path)) == 0 && !::DeleteFileW(path.c_str())) {
            Log(L"not removed (error %lu): %ls", ::GetLastError(), path.c_str());
        }
    }
}
