#include "tools/publish/staged_tree.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "tools/publish/file_paths.h"
#include "tools/publish/io_error.h"
#include "tools/publish/server_layout.h"
#include "tools/publish/tool_folder.h"

#ifndef _WIN32
#include <fcntl.h>
#endif

namespace publish {

namespace {

void RemoveTree(const fs::path& path) {
    std::error_code error;
    fs::remove_all(path, error);
    if (error) throw CIoError(path, "cannot remove what an interrupted run left: " + error.message());
}

void Rename(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (error) throw CIoError(from, "cannot move the folder to " + to.filename().string() + ": " + error.message());
}

// Exchanges two folders in one step where the system can; false where it
// cannot, before anything moved.
bool Exchange(const fs::path& a, const fs::path& b) {
#ifdef _WIN32
    (void)a, (void)b;
    return false;
#else
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return false;
    throw CIoError(b, std::string("cannot switch the new tree in: ") + std::strerror(errno));
#endif
}

}  // namespace

CStagedTree::CStagedTree(const fs::path& out_dir)
    : served_(out_dir / FsPath(kSoftwareFolder)),
      staging_(out_dir / FsPath(kToolFolder) / FsPath(kStagingFolder)),
      staged_(staging_ / FsPath(kSoftwareFolder)),
      replaced_(out_dir / FsPath(kToolFolder) / FsPath(kReplacedFolder)) {
    std::error_code error;
    // An old tree left between the two moves of a switch is the served one.
    if (fs::exists(replaced_, error) && !fs::exists(fs::symlink_status(served_, error))) Rename(replaced_, served_);
    RemoveTree(replaced_);
    RemoveTree(staging_);
    fs::create_directories(staged_, error);
    if (error) throw CIoError(staged_, "cannot create the staging folder: " + error.message());
}

CStagedTree::~CStagedTree() {
    std::error_code ignored;
    fs::remove_all(staging_, ignored);
    fs::remove_all(replaced_, ignored);
}

void CStagedTree::SwitchIn() {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(served_, error))) {
        Rename(staged_, served_);
        return;
    }
    if (Exchange(staged_, served_)) return;
    // Two moves: for a moment there is no tree, but never a mixed one.
    Rename(served_, replaced_);
    try {
        Rename(staged_, served_);
    } catch (const CIoError&) {
        fs::rename(replaced_, served_, error);
        throw;
    }
}

void WriteBytes(const fs::path& target, const std::string& bytes) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) throw CIoError(target.parent_path(), "cannot create folder: " + error.message());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) throw CIoError(target, "cannot create");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw CIoError(target, "write failed");
}

void CopyFileTo(const fs::path& source, const fs::path& target, const BytesSeen& seen) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) throw CIoError(target.parent_path(), "cannot create folder: " + error.message());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) throw CIoError(target, "cannot create");
    ReadThrough(
        source,
        [&](const char* data, size_t count) {
            if (!out.write(data, static_cast<std::streamsize>(count))) throw CIoError(target, "write failed");
        },
        seen);
    out.close();
    if (!out) throw CIoError(target, "write failed");
}

}  // namespace publish
