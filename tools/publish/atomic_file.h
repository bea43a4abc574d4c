// Files of the server tree are written beside their target under a temporary
// name and renamed over it once complete: a server that serves the folder
// meanwhile hands out the old file or the whole new one, never a part.
#pragma once
#include <filesystem>
#include <string>

#include "tools/publish/file_digest.h"

namespace publish {

class CFileBeside {
public:
    // Creates the target's folder; the temporary file itself is written by
    // the caller at Path().
    explicit CFileBeside(std::filesystem::path target);
    CFileBeside(const CFileBeside&) = delete;
    CFileBeside& operator=(const CFileBeside&) = delete;
    // Removes the temporary file unless it was committed.
    ~CFileBeside();

    const std::filesystem::path& Path() const { return temporary_; }
    // Renames the temporary file over the target; raises CIoError.
    void Commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    bool committed_ = false;
};

void WriteFileAtomically(const std::filesystem::path& target, const std::string& bytes);

// Copies source to target and yields the digest of what was copied.
CFileDigest CopyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target,
                               const BytesSeen& seen);

}  // namespace publish
