#include "tools/publish/file_digest.h"

#include <fstream>
#include <vector>

#include "crypto/sha256.h"
#include "tools/publish/io_error.h"

namespace publish {

CFileDigest ReadThrough(const std::filesystem::path& path, const std::function<void(const char*, size_t)>& sink,
                        const BytesSeen& seen) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CIoError(path, "cannot open for reading");
    core::CCountChecksum checksum;
    crypto::CSha256 sha256;
    CFileDigest result;
    std::vector<char> block(1 << 16);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const size_t count = static_cast<size_t>(in.gcount());
        if (count == 0) break;
        checksum.Update(block.data(), count);
        sha256.Add(block.data(), count);
        if (sink) sink(block.data(), count);
        result.length += count;
        if (seen) seen(count);
    }
    if (in.bad()) throw CIoError(path, "read failed");
    result.md5 = core::DigestText(checksum.Final());
    result.sha256 = sha256.Finish();
    return result;
}

CFileDigest DigestFile(const std::filesystem::path& path, const BytesSeen& seen) {
    return ReadThrough(path, nullptr, seen);
}

}  // namespace publish
