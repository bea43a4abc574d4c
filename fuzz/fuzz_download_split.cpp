// The split of the download list. The input is the entries' Length texts
// separated by the byte 0x01; the byte 0x02 alone stands for an entry
// without Length.
#include "core/download_split.h"
#include "fuzz/fuzz_input.h"

#include <numeric>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<core::EntryLength> lengths(1, std::wstring());
    for (wchar_t c : fuzz::WideFromBytes(data, size)) {
        if (c == 1) {
            lengths.emplace_back(std::wstring());
        } else if (c == 2 && lengths.back() && lengths.back()->empty()) {
            lengths.back().reset();
        } else if (lengths.back()) {
            *lengths.back() += c;
        }
    }
    const int32_t n = static_cast<int32_t>(lengths.size());
    int32_t counts[core::kDownloadWorkers];
    int result = core::SplitDownloadList(lengths, counts);
    std::string shown = "n=" + std::to_string(n) + " counts=" + std::to_string(counts[0]) + "," +
                        std::to_string(counts[1]) + "," + std::to_string(counts[2]) + "," +
                        std::to_string(counts[3]) + "," + std::to_string(counts[4]);
    FUZZ_CHECK(result == 0 || result == 1, shown);
    bool all_non_zero = true;
    for (int32_t c : counts) {
        FUZZ_CHECK(c >= 0, shown);
        all_non_zero = all_non_zero && c != 0;
    }
    FUZZ_CHECK(result == (all_non_zero ? 1 : 0), shown);

    core::WorkerRun runs[core::kDownloadWorkers];
    if (result == 1) {
        FUZZ_CHECK(std::accumulate(counts, counts + core::kDownloadWorkers, 0) == n, shown);
        core::RunsFromCounts(counts, n, runs);
    } else {
        core::FallbackRuns(n, runs);
    }
    // The runs follow each other without gap or overlap and end at n.
    int32_t next = 0;
    for (const core::WorkerRun& run : runs) {
        FUZZ_CHECK(run.first == next && run.last >= run.first - 1, shown);
        next = run.last + 1;
    }
    FUZZ_CHECK(next == n + 1, shown);
    return 0;
}
