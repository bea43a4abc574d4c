// Stored fields of a ZIP entry turned into what Windows wants: attributes by
// the host system that made the entry, and the Unix times of a "UT" block.
#pragma once
#include <cstdint>
#include <string>

// host is the high byte of the version-made-by field. DOS-like hosts (FAT,
// NTFS, VFAT, OS X on FAT) keep Windows attribute bits in the low byte of the
// external attributes; every other host keeps a Unix mode in the high 16 bits.
uint32_t AttributesOfEntry(uint32_t host, uint32_t external_attributes);

// The times of the first "UT" (extended timestamp) block of a local extra
// field; a time is present only when its flag bit is set and its four bytes
// lie inside the block.
struct UnixTimes {
    bool has_modification = false;
    bool has_access = false;
    bool has_creation = false;
    int32_t modification = 0;
    int32_t access = 0;
    int32_t creation = 0;
};
UnixTimes ReadUnixTimes(const std::string& local_extra);

// Seconds since 1970-01-01 UTC as 100-ns intervals since 1601-01-01.
uint64_t FileTimeFromUnix(int32_t seconds);
