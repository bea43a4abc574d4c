#include "updater/archive/extract_all.h"

#include "updater/archive/archive_handle.h"

ArchiveResult ExtractAll(const std::wstring& archive_path, const std::wstring& destination_folder,
                         int* failed_entries, const core::ListedFile* listed) {
    if (failed_entries) *failed_entries = 0;
    CArchive archive(OpenArchive(archive_path));
    if (!archive) return kArchiveCannotOpen;
    ArchiveResult result = SetBaseFolder(archive.Get(), destination_folder);
    if (result != kArchiveOk) return result;
    if (listed) SetListedFile(archive.Get(), *listed);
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
