#include "tools/publish/progress.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define PUBLISH_ISATTY(fd) _isatty(fd)
#define PUBLISH_FILENO(f) _fileno(f)
#else
#include <unistd.h>
#define PUBLISH_ISATTY(fd) isatty(fd)
#define PUBLISH_FILENO(f) fileno(f)
#endif

namespace publish {

namespace {

std::string Megabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

}  // namespace

CProgress::CProgress(std::string label, bool quiet)
    : label_(std::move(label)), quiet_(quiet), terminal_(PUBLISH_ISATTY(PUBLISH_FILENO(stderr)) != 0) {}

void CProgress::Start(uint64_t total_files, uint64_t total_bytes) {
    total_files_ = total_files;
    total_bytes_ = total_bytes;
    files_done_ = bytes_done_ = 0;
    last_shown_ = std::chrono::steady_clock::now();
}

void CProgress::AddBytes(uint64_t bytes) {
    bytes_done_ += bytes;
    Show(false);
}

void CProgress::FileDone() {
    ++files_done_;
    Show(false);
}

void CProgress::Finish() { Show(true); }

void CProgress::Show(bool final_line) {
    if (quiet_) return;
    const auto now = std::chrono::steady_clock::now();
    const auto interval = terminal_ ? std::chrono::milliseconds(200) : std::chrono::milliseconds(5000);
    if (!final_line && now - last_shown_ < interval) return;
    last_shown_ = now;
    // Without a known total the bytes are a running count.
    const std::string bytes =
        total_bytes_ ? Megabytes(bytes_done_) + " of " + Megabytes(total_bytes_) : Megabytes(bytes_done_) + " read";
    std::fprintf(stderr, "%s%s: %llu/%llu files, %s%s", terminal_ ? "\r" : "", label_.c_str(),
                 static_cast<unsigned long long>(files_done_), static_cast<unsigned long long>(total_files_),
                 bytes.c_str(), terminal_ && !final_line ? "" : "\n");
    std::fflush(stderr);
}

}  // namespace publish
