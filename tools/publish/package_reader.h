// Reads a package the way the updater unpacks it, without writing anything:
// the number of entries, the single entry's name, and the digest of its
// unpacked bytes.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/publish/file_digest.h"

namespace publish {

struct CPackageContents {
    uint64_t entry_count = 0;
    std::wstring entry_name;  // stored name, decoded as UTF-8
    CFileDigest unpacked;     // digest and length of the entry's bytes
    // Empty when the package opens and its one entry unpacks cleanly.
    std::wstring fault;
};

CPackageContents ReadPackage(const std::filesystem::path& package, const BytesSeen& seen);

}  // namespace publish
