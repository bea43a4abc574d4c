#include "updater/archive/archive_handle.h"

namespace {

// The reader behind a handle, or the result that says why there is none.
ArchiveResult ReaderOf(ArchiveHandle handle, ArchiveReader*& reader) {
    if (!handle) return kArchiveNoEntry;
    if (handle->kind != kReaderHandleKind || !handle->reader) return kArchiveWrongHandle;
    reader = handle->reader.get();
    return kArchiveOk;
}

}  // namespace

ArchiveHandle OpenArchive(const std::wstring& path) {
    auto reader = std::make_unique<ArchiveReader>();
    if (reader->Open(path) != kArchiveOk) return nullptr;
    return new ArchiveHandleRecord{kReaderHandleKind, std::move(reader)};
}

ArchiveResult SetBaseFolder(ArchiveHandle handle, const std::wstring& folder) {
    ArchiveReader* reader = nullptr;
    ArchiveResult result = ReaderOf(handle, reader);
    return result != kArchiveOk ? result : reader->SetBaseFolder(folder);
}

ArchiveResult SetListedFile(ArchiveHandle handle, const core::ListedFile& listed) {
    ArchiveReader* reader = nullptr;
    ArchiveResult result = ReaderOf(handle, reader);
    if (result == kArchiveOk) reader->SetListedFile(listed);
    return result;
}

ArchiveResult GetEntry(ArchiveHandle handle, int32_t index, ArchiveEntry& entry) {
    ArchiveReader* reader = nullptr;
    ArchiveResult result = ReaderOf(handle, reader);
    if (result != kArchiveOk) return result;
    if (index == -1) {
        entry = ArchiveEntry{};
        entry.index = reader->Count();
        return kArchiveOk;
    }
    return reader->Describe(index, entry);
}

ArchiveResult ExtractEntry(ArchiveHandle handle, int32_t index, const std::wstring& target) {
    ArchiveReader* reader = nullptr;
    ArchiveResult result = ReaderOf(handle, reader);
    return result != kArchiveOk ? result : reader->Extract(index, target);
}

ArchiveResult CloseArchive(ArchiveHandle handle) {
    ArchiveReader* reader = nullptr;
    ArchiveResult result = ReaderOf(handle, reader);
    if (result == kArchiveOk) delete handle;
    return result;
}
