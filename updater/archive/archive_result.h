// Results of the archive reader. 0 is success; callers only tell zero from
// non-zero, the values say which step failed.
#pragma once
#include <cstdint>

using ArchiveResult = uint32_t;

constexpr ArchiveResult kArchiveOk = 0;
// The archive file or an output file cannot be opened or created, or the
// file is not a ZIP archive.
constexpr ArchiveResult kArchiveCannotOpen = 0x200;
constexpr ArchiveResult kArchiveWriteFailed = 0x400;
// The entry's header is corrupt (a folder entry that carries data counts as
// such), or its name cannot be placed below the base folder (it climbs out of
// it, names a device or is too long to be used).
constexpr ArchiveResult kArchiveBadHeader = 0x700;
// Reading the archive failed or came up short.
constexpr ArchiveResult kArchiveReadFailed = 0x800;
// No password is ever supplied, so encrypted entries are never extracted.
constexpr ArchiveResult kArchiveEncrypted = 0x1000;
// No handle, or an index out of range.
constexpr ArchiveResult kArchiveNoEntry = 0x10000;
constexpr ArchiveResult kArchiveWrongHandle = 0x80000;
constexpr ArchiveResult kArchiveAlreadyOpen = 0x1000000;
// Decompression failed, or the data do not match the entry's CRC-32 or size.
constexpr ArchiveResult kArchiveDataFailed = 0x5000000;
// The unpacked file is not the one its list entry names (size or MD5), or it
// passed the listed size, where unpacking stopped.
constexpr ArchiveResult kArchiveNotAsListed = 0x6000000;
