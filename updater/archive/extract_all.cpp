#include "updater/archive/extract_all.h"

#include <windows.h>
#include "core/paths.h"
#include "framework/file.h"
#include "updater/app/log.h"
#include "updater/archive/archive_handle.h"
#include "updater/system/folder_removal.h"

ArchiveResult ExtractAll(const std::wstring& archive_path, const std::wstring& destination_folder,
                         int* failed_entries) {
    if (failed_entries) *failed_entries = 0;
    CArchive archive(OpenArchive(archive_path));
    if (!archive) return kArchiveCannotOpen;
    ArchiveResult result = SetBaseFolder(archive.Get(), destination_folder);
    if (result != kArchiveOk) return result;
    ArchiveEntry entry{};
    result = GetEntry(archive.Get(), -1, entry);
    if (result != kArchiveOk) return result;
    const int32_t count = entry.index;
    for (int32_t i = 0; i < count; ++i) {
        // An entry that cannot be described is not extracted under a name
        // left over from the one before.
        bool done = GetEntry(archive.Get(), i, entry) == kArchiveOk &&
                    ExtractEntry(archive.Get(), i, entry.name) == kArchiveOk;
        if (!done && failed_entries) ++*failed_entries;
    }
    return kArchiveOk;
}

ArchiveResult ExtractListedFile(const std::wstring& archive_path, const std::wstring& target_path,
                                const core::ListedFile& listed) {
    CArchive archive(OpenArchive(archive_path));
    if (!archive) return kArchiveCannotOpen;
    SetListedFile(archive.Get(), listed);
    ArchiveEntry entry{};
    ArchiveResult result = GetEntry(archive.Get(), -1, entry);
    if (result != kArchiveOk) return result;
    const std::wstring wanted = core::LowerAscii(target_path.substr(target_path.find_last_of(L"\\/") + 1));
    if (entry.index != 1 || GetEntry(archive.Get(), 0, entry) != kArchiveOk ||
        core::LowerAscii(entry.name) != wanted) {
        Log(L"package refused: it holds more than, or other than, the one file %ls: %ls", wanted.c_str(),
            archive_path.c_str());
        if (fw::PathExists(target_path)) DeleteOwnFile(target_path);
        return kArchiveNotAsListed;
    }
    const std::wstring unpacking = target_path + L".~unpack";
    result = ExtractEntry(archive.Get(), 0, unpacking);
    // A release file is never read-only, whatever the package says: the
    // work folder must go after the run, and the next update replace it.
    if (result == kArchiveOk) ClearReadOnly(unpacking);
    if (result == kArchiveOk && !::MoveFileExW(unpacking.c_str(), target_path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        Log(L"unpacked file not put in place (error %lu): %ls", ::GetLastError(), target_path.c_str());
        result = kArchiveWriteFailed;
    }
    if (result != kArchiveOk) {
        if (fw::PathExists(unpacking)) DeleteOwnFile(unpacking);
        if (fw::PathExists(target_path)) DeleteOwnFile(target_path);
    }
    return result;
}
