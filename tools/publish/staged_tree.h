// A build writes the whole new tree into the tool's staging folder and then
// switches it in for OUT_DIR/software in one step, so that a server serving
// the folder hands out the old release or the new one, never a mix. A build
// that fails or is interrupted leaves the served tree as it was.
#pragma once
#include <filesystem>
#include <string>

#include "tools/publish/file_digest.h"

namespace publish {

class CStagedTree {
public:
    // Removes what an earlier, interrupted run left in the tool's folder (the
    // caller holds the output lock) and makes an empty staging folder.
    explicit CStagedTree(const std::filesystem::path& out_dir);
    CStagedTree(const CStagedTree&) = delete;
    CStagedTree& operator=(const CStagedTree&) = delete;
    // Removes the staging folder: the unfinished tree, or after the switch
    // the tree that was replaced.
    ~CStagedTree();

    // Where the new software/ folder is written.
    const std::filesystem::path& Software() const { return staged_; }
    // OUT_DIR/software becomes the staged tree; raises CIoError.
    void SwitchIn();

private:
    std::filesystem::path served_;
    std::filesystem::path staging_;
    std::filesystem::path staged_;
    std::filesystem::path replaced_;
};

// Write a file of the staged tree, creating its folders; raise CIoError.
void WriteBytes(const std::filesystem::path& target, const std::string& bytes);
void CopyFileTo(const std::filesystem::path& source, const std::filesystem::path& target, const BytesSeen& seen);

}  // namespace publish
