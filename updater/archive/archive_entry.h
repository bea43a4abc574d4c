// The record that describes one entry of a ZIP archive.
#pragma once
#include <windows.h>
#include <cstdint>

struct ArchiveEntry {
    // Index in central-directory order; the entry count for the request with
    // index -1.
    int32_t index;
    // The stored name decoded as UTF-8 and sanitised (core/entry_name.h).
    wchar_t name[260];
    // FILE_ATTRIBUTE_READONLY, _HIDDEN, _SYSTEM, _DIRECTORY and _ARCHIVE.
    uint32_t attributes;
    FILETIME access_time;  // all three in UTC
    FILETIME creation_time;
    FILETIME modification_time;
    int32_t compressed_size;
    int32_t uncompressed_size;
};
