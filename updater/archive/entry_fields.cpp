#include "updater/archive/entry_fields.h"

namespace {

constexpr uint32_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kFolder = 0x10, kArchive = 0x20;

constexpr uint32_t kUnixFolder = 0x4000;      // S_IFDIR
constexpr uint32_t kUnixOwnerWrite = 0x80;    // S_IWUSR

uint32_t ReadLittle(const std::string& bytes, size_t pos, size_t count) {
    uint32_t value = 0;
    for (size_t i = count; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[pos + i]);
    return value;
}

}  // namespace

uint32_t AttributesOfEntry(uint32_t host, uint32_t external_attributes) {
    if (host == 0 || host == 7 || host == 11 || host == 14)
        return external_attributes & (kReadOnly | kHidden | kSystem | kFolder | kArchive);
    uint32_t mode = external_attributes >> 16;
    uint32_t attributes = kArchive;
    if (mode & kUnixFolder) attributes |= kFolder;
    if (!(mode & kUnixOwnerWrite)) attributes |= kReadOnly;
    return attributes;
}

UnixTimes ReadUnixTimes(const std::string& local_extra) {
    UnixTimes times;
    if (local_extra.size() <= 4) return times;
    // Each block: 2-byte tag, 2-byte size (its low byte is taken as the
    // length of the data), the data. A block cut short by the end of the
    // field is read only as far as the field goes.
    for (size_t pos = 0; pos + 4 <= local_extra.size();) {
        size_t length = static_cast<unsigned char>(local_extra[pos + 2]);
        size_t data = pos + 4;
        size_t end = data + length < local_extra.size() ? data + length : local_extra.size();
        if (local_extra[pos] == 'U' && local_extra[pos + 1] == 'T') {
            if (data >= end) return times;
            unsigned flags = static_cast<unsigned char>(local_extra[data]);
            size_t at = data + 1;
            bool* present[] = {&times.has_modification, &times.has_access, &times.has_creation};
            int32_t* value[] = {&times.modification, &times.access, &times.creation};
            for (int bit = 0; bit < 3; ++bit) {
                if (!(flags & (1u << bit))) continue;
                if (at + 4 > end) break;
                *value[bit] = static_cast<int32_t>(ReadLittle(local_extra, at, 4));
                *present[bit] = true;
                at += 4;
            }
            return times;
        }
        pos = data + length;
    }
    return times;
}

uint64_t FileTimeFromUnix(int32_t seconds) {
    // 11,644,473,600 s lie between 1601-01-01 and 1970-01-01.
    return (static_cast<int64_t>(seconds) + 11644473600LL) * 10000000ULL;
}
