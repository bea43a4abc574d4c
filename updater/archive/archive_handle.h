// The handle interface through which the program unpacks ZIP archives. A
// handle records that it is a reader handle and owns its reader from
// OpenArchive to CloseArchive.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "updater/archive/archive_entry.h"
#include "updater/archive/archive_reader.h"
#include "updater/archive/archive_result.h"

constexpr uint32_t kReaderHandleKind = 1;

struct ArchiveHandleRecord {
    uint32_t kind;
    std::unique_ptr<ArchiveReader> reader;
};
using ArchiveHandle = ArchiveHandleRecord*;

// Null when the file cannot be opened or is not a ZIP archive. The base
// folder starts as the current folder.
ArchiveHandle OpenArchive(const std::wstring& path);
ArchiveResult SetBaseFolder(ArchiveHandle handle, const std::wstring& folder);
// Every file entry extracted from now on must be this listed file.
ArchiveResult SetListedFile(ArchiveHandle handle, const core::ListedFile& listed);
// Index -1 puts the number of entries into entry.index and zeros elsewhere.
ArchiveResult GetEntry(ArchiveHandle handle, int32_t index, ArchiveEntry& entry);
// target is normally the entry's own sanitised name.
ArchiveResult ExtractEntry(ArchiveHandle handle, int32_t index, const std::wstring& target);
// Closes the archive and frees the handle.
ArchiveResult CloseArchive(ArchiveHandle handle);

// Owns a handle and closes it when it goes.
class CArchive {
public:
    explicit CArchive(ArchiveHandle handle) : handle_(handle) {}
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    ~CArchive() {
        if (handle_) CloseArchive(handle_);
    }
    ArchiveHandle Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    ArchiveHandle handle_;
};
