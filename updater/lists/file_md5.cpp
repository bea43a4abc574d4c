#include "updater/lists/file_md5.h"

#include <vector>
#include "framework/file.h"

namespace {

// Large enough to keep the per-read cost low on big files, small enough that
// memory stays bounded whatever the file size.
const size_t kChunkBytes = 64 * 1024;

}  // namespace

std::wstring GetFileMD5(const std::wstring& path, core::CCountChecksum& context) {
    fw::CFile file(path, fw::CFile::Mode::kRead);
    std::vector<char> chunk(kChunkBytes);
    context.Reset();
    for (size_t got; (got = file.Read(chunk.data(), chunk.size())) > 0;) context.Update(chunk.data(), got);
    return core::DigestText(context.Final());
}

std::wstring GetFileMD5(const std::wstring& path) {
    core::CCountChecksum context;
    return GetFileMD5(path, context);
}
