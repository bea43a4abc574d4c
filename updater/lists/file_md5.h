// The digest text of a file's content, as every file list carries it.
#pragma once
#include <string>
#include "core/md5.h"

// Opens the file for reading while others may read and write it, and raises
// fw::CFileError when it cannot be opened or read. The context is reset
// first, so the checker's own context can be reused file after file.
std::wstring GetFileMD5(const std::wstring& path, core::CCountChecksum& context);
std::wstring GetFileMD5(const std::wstring& path);
