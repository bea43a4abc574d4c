#include "tools/publish/atomic_file.h"

#include <fstream>
#include <system_error>

#include "tools/publish/io_error.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace publish {

namespace fs = std::filesystem;

CFileBeside::CFileBeside(fs::path target) : target_(std::move(target)) {
    std::error_code error;
    fs::create_directories(target_.parent_path(), error);
    if (error) throw CIoError(target_.parent_path(), "cannot create folder: " + error.message());
    // A leading dot and a suffix of its own keep the name apart from every
    // published name.
    fs::path name(".");
    name += target_.filename();
    name += ".publishing";
    temporary_ = target_.parent_path() / name;
}

CFileBeside::~CFileBeside() {
    if (!committed_) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
    }
}

void CFileBeside::Commit() {
#ifdef _WIN32
    // Replaces the target in one step, as rename does on POSIX systems.
    if (!MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING))
        throw CIoError(target_, "cannot replace (Windows error " + std::to_string(GetLastError()) + ")");
#else
    std::error_code error;
    fs::rename(temporary_, target_, error);
    if (error) throw CIoError(target_, "cannot replace: " + error.message());
#endif
    committed_ = true;
}

void WriteFileAtomically(const fs::path& target, const std::string& bytes) {
    CFileBeside file(target);
    {
        std::ofstream out(file.Path(), std::ios::binary | std::ios::trunc);
        if (!out) throw CIoError(file.Path(), "cannot create");
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) throw CIoError(file.Path(), "write failed");
    }
    file.Commit();
}

CFileDigest CopyFileAtomically(const fs::path& source, const fs::path& target, const BytesSeen& seen) {
    CFileBeside file(target);
    CFileDigest digest;
    {
        std::ofstream out(file.Path(), std::ios::binary | std::ios::trunc);
        if (!out) throw CIoError(file.Path(), "cannot create");
        digest = ReadThrough(
            source,
            [&](const char* data, size_t count) {
                if (!out.write(data, static_cast<std::streamsize>(count))) throw CIoError(file.Path(), "write failed");
            },
            seen);
        out.close();
        if (!out) throw CIoError(file.Path(), "write failed");
    }
    file.Commit();
    return digest;
}

}  // namespace publish
