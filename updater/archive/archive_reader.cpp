#include "updater/archive/archive_reader.h"

#include "core/entry_name.h"
#include "crypto/sha256.h"
#include "framework/file.h"
#include "framework/handle.h"
#include "framework/text.h"
#include "iowin32.h"
#include "updater/app/log.h"
#include "updater/archive/entry_fields.h"

namespace {

constexpr size_t kTransferSize = 16 * 1024;
// A base folder plus its separator must leave room in a 260-character path.
constexpr size_t kMaxBaseFolderLength = 259;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool EndsWithSeparator(const std::wstring& path) { return !path.empty() && IsSeparator(path.back()); }

// Rooted ("\x", "/x", "\\server\share") or with a drive letter ("C:x").
bool IsAbsolute(const std::wstring& path) {
    return (!path.empty() && IsSeparator(path[0])) || (path.size() >= 2 && path[1] == L':');
}

// Creates every folder named by a prefix of path that ends before a
// separator. Failures are left to show when the file itself is created.
void CreateFoldersAlong(const std::wstring& path) {
    for (size_t i = 1; i < path.size(); ++i)
        if (IsSeparator(path[i]) && !IsSeparator(path[i - 1])) ::CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
}

// A DOS date and time are local time.
FILETIME UtcFromDosTime(unsigned long dos_date_time) {
    FILETIME local{}, utc{};
    if (::DosDateTimeToFileTime(HIWORD(dos_date_time), LOWORD(dos_date_time), &local))
        ::LocalFileTimeToFileTime(&local, &utc);
    return utc;
}

FILETIME ToFileTime(uint64_t value) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(value);
    time.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return time;
}

// minizip cannot open an archive without entries: its end record then starts
// at offset 0, which minizip's search takes for "not found". Such a file is
// the end record alone (22 bytes, all counts and offsets zero) plus its comment.
bool IsArchiveWithoutEntries(const std::wstring& path) {
    constexpr size_t kEndRecord = 22;
    fw::CFile file;
    if (!file.TryOpen(path, fw::CFile::Mode::kRead)) return false;
    try {
        uint64_t size = file.Size();
        if (size < kEndRecord || size > kEndRecord + 0xFFFF) return false;
        std::string bytes(static_cast<size_t>(size), '\0');
        if (file.Read(bytes.data(), bytes.size()) != bytes.size()) return false;
        size_t comment = static_cast<unsigned char>(bytes[20]) | static_cast<unsigned char>(bytes[21]) << 8;
        return bytes.compare(0, 4, "PK\x05\x06") == 0 && bytes.find_first_not_of('\0', 4) >= 20 &&
               kEndRecord + comment == bytes.size();
    } catch (const fw::CFileError&) {
        return false;
    }
}

ArchiveResult ResultOfMove(int error) { return error == UNZ_BADZIPFILE ? kArchiveBadHeader : kArchiveReadFailed; }

// The data of minizip's current entry, open while the object lives.
class COpenEntryData {
public:
    explicit COpenEntryData(unzFile zip) : zip_(zip) {}
    COpenEntryData(const COpenEntryData&) = delete;
    COpenEntryData& operator=(const COpenEntryData&) = delete;
    ~COpenEntryData() {
        if (open_) ::unzCloseCurrentFile(zip_);
    }

    // raw: the data are left as stored, which is all that reading the local
    // header needs.
    int Open(bool raw) {
        int error = ::unzOpenCurrentFile2(zip_, nullptr, nullptr, raw ? 1 : 0);
        open_ = error == UNZ_OK;
        return error;
    }
    // UNZ_CRCERROR when all the data were read and their CRC-32 differs.
    int Close() {
        open_ = false;
        return ::unzCloseCurrentFile(zip_);
    }

private:
    unzFile zip_;
    bool open_ = false;
};

}  // namespace

ArchiveReader::ArchiveReader() {
    wchar_t folder[MAX_PATH] = {};
    DWORD length = ::GetCurrentDirectoryW(MAX_PATH, folder);
    base_folder_.assign(folder, length < MAX_PATH ? length : 0);
    if (!EndsWithSeparator(base_folder_)) base_folder_ += L'/';
}

ArchiveReader::~ArchiveReader() {
    if (zip_) ::unzClose(zip_);
}

ArchiveResult ArchiveReader::Open(const std::wstring& path) {
    if (open_) return kArchiveAlreadyOpen;
    zlib_filefunc64_def io;
    ::fill_win32_filefunc64W(&io);
    zip_ = ::unzOpen2_64(path.c_str(), &io);
    if (!zip_) {
        // Nothing to read: the entry count stays 0, so no request reaches minizip.
        open_ = IsArchiveWithoutEntries(path);
        return open_ ? kArchiveOk : kArchiveCannotOpen;
    }
    open_ = true;
    unz_global_info64 global{};
    if (::unzGetGlobalInfo64(zip_, &global) != UNZ_OK) return kArchiveReadFailed;
    count_ = global.number_entry > INT32_MAX ? INT32_MAX : static_cast<int32_t>(global.number_entry);
    return kArchiveOk;
}

ArchiveResult ArchiveReader::SetBaseFolder(const std::wstring& folder) {
    if (folder.size() > kMaxBaseFolderLength) return kArchiveCannotOpen;
    base_folder_ = folder;
    if (!EndsWithSeparator(base_folder_)) base_folder_ += L'/';
    return kArchiveOk;
}

ArchiveResult ArchiveReader::Describe(int32_t index, ArchiveEntry& entry) {
    if (index < 0 || index >= count_) return kArchiveNoEntry;
    ArchiveResult result = Learn(index);
    if (result == kArchiveOk) entry = cached_.entry;
    return result;
}

ArchiveResult ArchiveReader::MoveTo(int32_t index) {
    if (position_ < 0 || index < position_) {
        position_ = -1;
        int error = ::unzGoToFirstFile(zip_);
        if (error != UNZ_OK) return ResultOfMove(error);
        position_ = 0;
    }
    while (position_ < index) {
        int error = ::unzGoToNextFile(zip_);
        if (error != UNZ_OK) {
            position_ = -1;
            return ResultOfMove(error);
        }
        ++position_;
    }
    return kArchiveOk;
}

ArchiveResult ArchiveReader::ReadLocalExtra(std::string& extra) {
    COpenEntryData data(zip_);
    int error = data.Open(true);
    if (error == UNZ_BADZIPFILE) return kArchiveBadHeader;  // the local header does not match
    if (error != UNZ_OK) return kArchiveReadFailed;
    int size = ::unzGetLocalExtrafield(zip_, nullptr, 0);
    if (size < 0) return kArchiveReadFailed;
    extra.assign(static_cast<size_t>(size), '\0');
    if (size > 0 && ::unzGetLocalExtrafield(zip_, extra.data(), static_cast<unsigned>(size)) != size)
        return kArchiveReadFailed;
    return kArchiveOk;
}

ArchiveResult ArchiveReader::Learn(int32_t index) {
    if (index == cached_index_) return kArchiveOk;
    ArchiveResult result = MoveTo(index);
    if (result != kArchiveOk) return result;

    unz_file_info64 info{};
    char stored_name[core::kMaxEntryNameLength] = {};
    int error = ::unzGetCurrentFileInfo64(zip_, &info, stored_name, sizeof stored_name, nullptr, 0, nullptr, 0);
    if (error != UNZ_OK) return ResultOfMove(error);
    // A longer name would have to be cut short and be written under another name.
    if (info.size_filename >= core::kMaxEntryNameLength) return kArchiveBadHeader;
    std::string extra;
    result = ReadLocalExtra(extra);
    if (result != kArchiveOk) return result;

    std::wstring name = fw::WideFromUtf8(std::string(stored_name, info.size_filename));
    // The name ends where a C string would end.
    name = core::SanitiseEntryName(name.substr(0, name.find(L'\0')));
    if (!core::IsEntryNameSafe(name)) return kArchiveBadHeader;

    Facts facts{};
    facts.entry.index = index;
    name.copy(facts.entry.name, name.size());
    facts.entry.attributes = AttributesOfEntry((info.version >> 8) & 0xFF, info.external_fa);
    FILETIME dos_time = UtcFromDosTime(info.dosDate);
    facts.entry.access_time = facts.entry.creation_time = facts.entry.modification_time = dos_time;
    UnixTimes unix_times = ReadUnixTimes(extra);
    if (unix_times.has_modification)
        facts.entry.modification_time = ToFileTime(FileTimeFromUnix(unix_times.modification));
    if (unix_times.has_access) facts.entry.access_time = ToFileTime(FileTimeFromUnix(unix_times.access));
    if (unix_times.has_creation) facts.entry.creation_time = ToFileTime(FileTimeFromUnix(unix_times.creation));
    facts.entry.compressed_size = static_cast<int32_t>(info.compressed_size);
    facts.entry.uncompressed_size = static_cast<int32_t>(info.uncompressed_size);
    facts.is_folder = (facts.entry.attributes & FILE_ATTRIBUTE_DIRECTORY) || EndsWithSeparator(name);
    // A folder carries no data: such an entry is damaged or made to mislead,
    // and would become an empty folder where a file was meant to be.
    if (facts.is_folder && info.uncompressed_size != 0) return kArchiveBadHeader;
    facts.encrypted = (info.flag & 1) != 0;
    facts.method = info.compression_method;
    facts.uncompressed_size = info.uncompressed_size;

    cached_ = facts;
    cached_index_ = index;
    return kArchiveOk;
}

ArchiveResult ArchiveReader::Extract(int32_t index, const std::wstring& target) {
    if (index < 0 || index >= count_) return kArchiveNoEntry;
    ArchiveResult result = Learn(index);
    // The description may come from the cache while minizip stands elsewhere.
    if (result == kArchiveOk) result = MoveTo(index);
    if (result != kArchiveOk) return result;

    size_t cut = target.find_last_of(L"\\/");
    std::wstring folder_part = cut == std::wstring::npos ? std::wstring() : target.substr(0, cut + 1);
    bool absolute = IsAbsolute(cached_.is_folder ? target : folder_part);
    // A relative target is held to the same rule as a stored name.
    if (!absolute && !core::IsEntryNameSafe(target)) return kArchiveBadHeader;
    std::wstring path = absolute ? target : base_folder_ + target;

    if (cached_.is_folder) {
        if (!EndsWithSeparator(path)) path += L'\\';
        CreateFoldersAlong(path);
        return fw::FolderExists(path) ? kArchiveOk : kArchiveCannotOpen;
    }
    CreateFoldersAlong(path);
    return ExtractFile(path);
}

ArchiveResult ArchiveReader::ExtractFile(const std::wstring& output_path) {
    // Checked before the output file is created, so that an existing file
    // is not destroyed for data that cannot be read.
    if (cached_.encrypted) return kArchiveEncrypted;
    // minizip hands out other methods' data as stored, undecoded.
    if (cached_.method != 0 && cached_.method != Z_DEFLATED) return kArchiveDataFailed;
    // Windows refuses to replace a read-only file; the rule is kept here too,
    // since not every system enforces it (Wine run by root replaces it).
    DWORD existing = ::GetFileAttributesW(output_path.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY)) return kArchiveCannotOpen;

    DWORD attributes = cached_.entry.attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY);
    fw::CHandle file(::CreateFileW(output_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   attributes ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return kArchiveCannotOpen;
    ArchiveResult result = CopyData(file.Get(), output_path);
    if (result == kArchiveOk) {
        ::SetFileTime(file.Get(), &cached_.entry.creation_time, &cached_.entry.access_time,
                      &cached_.entry.modification_time);
        return kArchiveOk;
    }
    // A partly written or damaged file must not stay behind as if it were sound.
    file.Reset();
    ::SetFileAttributesW(output_path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(output_path.c_str());
    return result;
}

ArchiveResult ArchiveReader::CopyData(HANDLE file, const std::wstring& output_path) {
    COpenEntryData data(zip_);
    int error = data.Open(false);
    if (error == UNZ_BADZIPFILE) return kArchiveBadHeader;
    if (error != UNZ_OK) return kArchiveDataFailed;
    if (buffer_.empty()) buffer_.resize(kTransferSize);
    uint64_t written = 0;
    // The digest grows with the writes: the output is never read again.
    std::optional<core::CFileProof> proof;
    if (listed_) proof.emplace(*listed_, crypto::Sha256SinkFor(*listed_));
    for (;;) {
        int got = ::unzReadCurrentFile(zip_, buffer_.data(), static_cast<unsigned>(buffer_.size()));
        if (got < 0) return kArchiveDataFailed;
        if (got == 0) break;
        DWORD done = 0;
        if (!::WriteFile(file, buffer_.data(), static_cast<DWORD>(got), &done, nullptr) ||
            done != static_cast<DWORD>(got))
            return kArchiveWriteFailed;
        written += static_cast<uint64_t>(got);
        if (proof && !proof->Add(buffer_.data(), static_cast<size_t>(got))) {
            Log(L"unpacked %ls: not the listed file, stopped: %ls", output_path.c_str(), proof->Mismatch().c_str());
            return kArchiveNotAsListed;
        }
    }
    // minizip compares the CRC-32 on closing only when all the data it
    // expected came out; a stream that ends early is caught here.
    if (written != cached_.uncompressed_size) return kArchiveDataFailed;
    if (data.Close() != UNZ_OK) return kArchiveDataFailed;
    if (proof && !proof->Finish()) {
        Log(L"unpacked %ls: not the listed file: %ls", output_path.c_str(), proof->Mismatch().c_str());
        return kArchiveNotAsListed;
    }
    return kArchiveOk;
}
