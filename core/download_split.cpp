#include "core/download_split.h"

#include "core/decimal.h"

namespace core {

int SplitDownloadList(const std::vector<EntryLength>& lengths, int32_t counts[kDownloadWorkers]) {
    for (int w = 0; w < kDownloadWorkers; ++w) counts[w] = 0;
    const size_t n = lengths.size();

    // Wider sums than the lengths themselves: lists beyond 2 GiB in total
    // must not wrap.
    int64_t total = 0;
    for (const EntryLength& length : lengths) {
        if (!length) return 0;
        total += ParseDecimal(*length);
    }
    const int64_t share = total / kDownloadWorkers;

    // Runs 2 to 4 begin counting one entry after their first index: the entry
    // that ended the previous run belongs to the next one without being added
    // to its sum.
    size_t start = 0;
    int32_t counted = 0;
    for (int w = 0; w < kDownloadWorkers - 1; ++w) {
        int64_t sum = 0;
        for (size_t i = start; i < n; ++i) {
            if (!lengths[i]) return 0;
            sum += ParseDecimal(*lengths[i]);
            if (sum > share) break;
            ++counts[w];
        }
        counted += counts[w];
        start = static_cast<size_t>(counted) + 1;
    }
    counts[kDownloadWorkers - 1] = static_cast<int32_t>(n) - counted;

    for (int w = 0; w < kDownloadWorkers; ++w)
        if (counts[w] == 0) return 0;
    return 1;
}

void RunsFromCounts(const int32_t counts[kDownloadWorkers], int32_t n, WorkerRun runs[kDownloadWorkers]) {
    int32_t first = 0;
    for (int w = 0; w < kDownloadWorkers - 1; ++w) {
        runs[w] = {first, first + counts[w] - 1};
        first += counts[w];
    }
    runs[kDownloadWorkers - 1] = {first, n};
}

void FallbackRuns(int32_t n, WorkerRun runs[kDownloadWorkers]) {
    // Product first, then the division, as 64-bit so the product cannot wrap.
    auto part = [n](int64_t num, int64_t den) { return static_cast<int32_t>(num * n / den); };
    const int32_t ends[kDownloadWorkers] = {part(1, 3), part(2, 3), part(4, 5), part(9, 10), n};
    int32_t first = 0;
    for (int w = 0; w < kDownloadWorkers; ++w) {
        runs[w] = {first, ends[w]};
        first = ends[w] + 1;
    }
}

}  // namespace core
