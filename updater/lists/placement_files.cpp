/*
 * The real Windows file calls behind the placement's overridable file operations; each reports
 * failure as false rather than throwing, so the placement can stop and roll back.
 */
#include "updater/lists/placement_files.h"

#include "framework/handle.h"
#include "framework/text.h"
#include "updater/system/folder_removal.h"

// One shared instance, used by every CPlacement built with the default argument.
CPlacementFiles& CPlacementFiles::Real() {
    static CPlacementFiles real;
    return real;
}

bool CPlacementFiles::AppendLine(fw::CFile& journal, const std::wstring& line) {
    try {
        const std::string bytes = fw::Utf8FromWide(line);
        journal.Write(bytes.data(), bytes.size());
    } catch (const fw::CFileError&) {
        return false;
    }
    // Flushing means a journal line is on the disk before its step is taken.
    return ::FlushFileBuffers(journal.Get()) != FALSE;
}

bool CPlacementFiles::Move(const std::wstring& from, const std::wstring& to, DWORD flags) {
    return ::MoveFileExW(from.c_str(), to.c_str(), flags) != FALSE;
}

bool CPlacementFiles::Copy(const std::wstring& from, const std::wstring& to) {
    // TRUE makes the copy fail when the destination already exists.
    return ::CopyFileW(from.c_str(), to.c_str(), TRUE) != FALSE;
}

bool CPlacementFiles::Flush(const std::wstring& path) {
    // A missing or locked file fails here, so Flush returns false.
    fw::CHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    return file.IsValid() && ::FlushFileBuffers(file.Get());
}

bool CPlacementFiles::Delete(const std::wstring& path) { return DeleteOwnFile(path); }
