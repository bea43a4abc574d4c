// Progress of a long run on stderr: files done out of the total and bytes.
// On a terminal one line is rewritten in place; otherwise a line is printed
// at most every few seconds, so that logs of scripts stay short.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace publish {

class CProgress {
public:
    CProgress(std::string label, bool quiet);

    // total_bytes 0: not known beforehand; the bytes are then a running count.
    void Start(uint64_t total_files, uint64_t total_bytes);
    void AddBytes(uint64_t bytes);
    void FileDone();
    void Finish();

private:
    void Show(bool final_line);

    std::string label_;
    bool quiet_;
    bool terminal_;
    uint64_t total_files_ = 0;
    uint64_t total_bytes_ = 0;
    uint64_t files_done_ = 0;
    uint64_t bytes_done_ = 0;
    std::chrono::steady_clock::time_point last_shown_;
};

}  // namespace publish
