#include "framework/file.h"

#include <vector>

namespace fw {

namespace {

bool Creates(CFile::Mode mode) { return mode == CFile::Mode::kCreate || mode == CFile::Mode::kCreateReadable; }

DWORD AccessOf(CFile::Mode mode) {
    if (mode == CFile::Mode::kContinue) return GENERIC_READ | GENERIC_WRITE;
    return Creates(mode) ? GENERIC_WRITE : GENERIC_READ;
}

DWORD ShareOf(CFile::Mode mode) {
    switch (mode) {
    case CFile::Mode::kRead: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    case CFile::Mode::kReadExclusive: return FILE_SHARE_READ;
    case CFile::Mode::kCreate: return 0;
    case CFile::Mode::kCreateReadable: return FILE_SHARE_READ;
    case CFile::Mode::kContinue: return 0;
    }
    return 0;
}

DWORD DispositionOf(CFile::Mode mode) { return Creates(mode) ? CREATE_ALWAYS : OPEN_EXISTING; }

}  // namespace

bool CFile::TryOpen(const std::wstring& path, Mode mode) {
    handle_.Reset(::CreateFileW(path.c_str(), AccessOf(mode), ShareOf(mode), nullptr, DispositionOf(mode),
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    path_ = path;
    return handle_.IsValid();
}

void CFile::Open(const std::wstring& path, Mode mode) {
    if (!TryOpen(path, mode)) throw CFileError(::GetLastError(), path);
}

size_t CFile::Read(void* buffer, size_t count) {
    DWORD got = 0;
    if (!::ReadFile(handle_.Get(), buffer, static_cast<DWORD>(count), &got, nullptr))
        throw CFileError(::GetLastError(), path_);
    return got;
}

void CFile::Write(const void* data, size_t count) {
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        DWORD done = 0;
        if (!::WriteFile(handle_.Get(), p, static_cast<DWORD>(count), &done, nullptr) || done == 0)
            throw CFileError(::GetLastError(), path_);
        p += done;
        count -= done;
    }
}

uint64_t CFile::Size() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_.Get(), &size)) throw CFileError(::GetLastError(), path_);
    return static_cast<uint64_t>(size.QuadPart);
}

std::string CFile::ReadAll(const std::wstring& path, Mode mode) {
    CFile file(path, mode);
    std::string content;
    std::vector<char> chunk(16384);
    for (size_t got; (got = file.Read(chunk.data(), chunk.size())) > 0;) content.append(chunk.data(), got);
    return content;
}

bool CFileFind::FindFile(const std::wstring& pattern) {
    Close();
    find_ = ::FindFirstFileW(pattern.c_str(), &data_);
    return find_ != INVALID_HANDLE_VALUE;
}

bool CFileFind::FindNextFile() { return find_ != INVALID_HANDLE_VALUE && ::FindNextFileW(find_, &data_); }

void CFileFind::Close() {
    if (find_ != INVALID_HANDLE_VALUE) ::FindClose(find_);
    find_ = INVALID_HANDLE_VALUE;
}

bool CFileFind::IsDots() const {
    const wchar_t* n = data_.cFileName;
    return IsDirectory() && n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0));
}

bool PathExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool FileExists(const std::wstring& path) {
    DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::wstring& path) {
    DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsLink(const std::wstring& path) {
    DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace fw
