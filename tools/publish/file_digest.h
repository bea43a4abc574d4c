// The digests and length of a file's content, read in blocks so that large
// files never sit in memory whole.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/md5.h"
#include "core/release_manifest.h"

namespace publish {

struct CFileDigest {
    std::wstring md5;  // DigestText: 32 upper-case hexadecimal characters
    uint64_t length = 0;
    // Always taken from a file; a list entry may give none.
    std::optional<core::Sha256> sha256;
};

// Called with the size of every block as it passes.
using BytesSeen = std::function<void(uint64_t)>;

// Raises CIoError when the file cannot be opened or read.
CFileDigest DigestFile(const std::filesystem::path& path, const BytesSeen& seen = nullptr);

// Streams a file through both digests and, when sink is set, hands every block
// on as well (the copy of the plain file is made in the same pass).
CFileDigest ReadThrough(const std::filesystem::path& path, const std::function<void(const char*, size_t)>& sink,
                        const BytesSeen& seen);

}  // namespace publish
