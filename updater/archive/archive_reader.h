// Reads one ZIP archive through minizip: counts, describes and extracts its
// entries below a base folder. One reader is used on one thread; several
// readers may work at the same time.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "core/file_proof.h"
#include "unzip.h"
#include "updater/archive/archive_entry.h"
#include "updater/archive/archive_result.h"

class ArchiveReader {
public:
    // The base folder starts as the current folder.
    ArchiveReader();
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Opens the archive for reading (others may read it meanwhile) and reads
    // its central directory.
    ArchiveResult Open(const std::wstring& path);
    // Output files go below this folder; a separator is appended when the
    // folder does not end with one. Folders of 260 characters or more are
    // refused rather than cut short, which would unpack somewhere else.
    ArchiveResult SetBaseFolder(const std::wstring& folder);
    const std::wstring& BaseFolder() const { return base_folder_; }
    // From now on every file entry must unpack to this listed file: its
    // extraction stops as soon as it passes the listed size, and an output
    // that differs in size or MD5 is removed (kArchiveNotAsListed).
    void SetListedFile(const core::ListedFile& listed) { listed_ = listed; }
    int32_t Count() const { return count_; }
    // Fills entry for index 0 to Count()-1.
    ArchiveResult Describe(int32_t index, ArchiveEntry& entry);
    // Writes entry index to target: a relative target below the base folder,
    // an absolute one (rooted, or a drive letter) as it stands.
    ArchiveResult Extract(int32_t index, const std::wstring& target);

private:
    // The description plus what extraction needs to know.
    struct Facts {
        ArchiveEntry entry;
        bool is_folder;
        bool encrypted;
        unsigned long method;
        uint64_t uncompressed_size;
    };

    ArchiveResult MoveTo(int32_t index);
    ArchiveResult Learn(int32_t index);
    ArchiveResult ReadLocalExtra(std::string& extra);
    ArchiveResult ExtractFile(const std::wstring& output_path);
    ArchiveResult CopyData(HANDLE file, const std::wstring& output_path);

    bool open_ = false;
    unzFile zip_ = nullptr;  // null also in an open archive without entries
    int32_t count_ = 0;
    // minizip's current entry; -1 when unknown, so the next move starts over.
    int32_t position_ = -1;
    int32_t cached_index_ = -1;
    Facts cached_{};
    std::wstring base_folder_;
    std::optional<core::ListedFile> listed_;
    std::vector<char> buffer_;  // the transfer buffer, allocated on first use
};
