// The file layer: a file object and a folder enumerator. Failures to open,
// read or write raise CFileError, as the rest of the program expects of it.
#pragma once
#include <windows.h>
#include <cstdint>
#include <stdexcept>
#include <string>
#include "framework/handle.h"

namespace fw {

class CFileError : public std::runtime_error {
public:
    CFileError(DWORD error, const std::wstring& path)
        : std::runtime_error("file operation failed"), error_code(error), file_path(path) {}
    DWORD error_code;
    std::wstring file_path;
};

class CFile {
public:
    enum class Mode {
        kRead,            // existing file, others may read and write meanwhile
        kReadExclusive,   // existing file, others may only read
        kCreate,          // new or truncated file, for writing, not shared
        kCreateReadable,  // the same, others may read it meanwhile
        kContinue,        // existing file, for reading and then writing on, not shared
    };

    CFile() = default;
    CFile(const std::wstring& path, Mode mode) { Open(path, mode); }

    // Opens or raises CFileError.
    void Open(const std::wstring& path, Mode mode);
    // Opens; false (and GetLastError set) instead of an exception.
    bool TryOpen(const std::wstring& path, Mode mode);

    // Reads up to count bytes; 0 at the end of the file. Raises on failure.
    size_t Read(void* buffer, size_t count);
    // Writes every byte or raises.
    void Write(const void* data, size_t count);
    uint64_t Size() const;
    void Close() { handle_.Reset(); }
    bool IsOpen() const { return handle_.IsValid(); }
    HANDLE Get() const { return handle_.Get(); }
    const std::wstring& Path() const { return path_; }

    // Whole-file helpers for small files (version texts, lists).
    static std::string ReadAll(const std::wstring& path, Mode mode = Mode::kRead);

private:
    CHandle handle_;
    std::wstring path_;
};

// FindFirstFileW/FindNextFileW over one pattern; "." and ".." are passed on
// as the system returns them, callers skip them.
class CFileFind {
public:
    CFileFind() = default;
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;
    ~CFileFind() { Close(); }

    bool FindFile(const std::wstring& pattern);
    bool FindNextFile();
    void Close();

    std::wstring FileName() const { return data_.cFileName; }
    bool IsDirectory() const { return (data_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    bool IsDots() const;
    uint64_t Length() const { return (uint64_t(data_.nFileSizeHigh) << 32) | data_.nFileSizeLow; }

private:
    HANDLE find_ = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data_{};
};

bool PathExists(const std::wstring& path);
bool FileExists(const std::wstring& path);
bool FolderExists(const std::wstring& path);
// A junction or symbolic link (a reparse point): its target lies elsewhere.
bool IsLink(const std::wstring& path);

}  // namespace fw
