// The file operations of the placement. What reaches the disk, and in which
// order, is the whole promise of the transaction (a line before its step,
// every placed file flushed before the commit line, the commit line before
// any kept file goes), so every such call goes through here, where a test
// can record the order while the real calls run.
#pragma once
#include <windows.h>
#include <string>
#include "framework/file.h"

class CPlacementFiles {
public:
    virtual ~CPlacementFiles() = default;
    static CPlacementFiles& Real();

    // Writes line to the open journal and flushes it to the disk.
    virtual bool AppendLine(fw::CFile& journal, const std::wstring& line);
    // MoveFileExW with the flags given.
    virtual bool Move(const std::wstring& from, const std::wstring& to, DWORD flags);
    // Copies a file where none is.
    virtual bool Copy(const std::wstring& from, const std::wstring& to);
    // Flushes a placed file to the disk.
    virtual bool Flush(const std::wstring& path);
    // Deletes a file of the placement's own, read-only or not.
    virtual bool Delete(const std::wstring& path);
};
