// Division of the download list among the five workers of the multithread
// mode: by bytes when every entry names its length, otherwise by count.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace core {

constexpr int kDownloadWorkers = 5;

// The Length attribute of one File entry, as text; none when it is absent.
using EntryLength = std::optional<std::wstring>;

// One worker's run of entry indexes, both ends included. first = last + 1 is
// an empty run.
struct WorkerRun {
    int32_t first;
    int32_t last;
};

// Chooses five run lengths so that each of the first four runs holds about a
// fifth of the bytes; the fifth takes the rest. counts are all 0 at the
// start. 1 when all five are non-zero; 0 when an entry has no Length or a
// run would be empty (the counts computed so far are left as they are).
int SplitDownloadList(const std::vector<EntryLength>& lengths, int32_t counts[kDownloadWorkers]);

// The runs of the five workers for n entries, from the counts of a
// successful split. The fifth run ends at n itself, one beyond the last
// entry, which the worker finds empty and skips.
void RunsFromCounts(const int32_t counts[kDownloadWorkers], int32_t n, WorkerRun runs[kDownloadWorkers]);
// The split by count when the byte split fails: about a third, a third, 13,
// 10 and 10 per cent of the entries.
void FallbackRuns(int32_t n, WorkerRun runs[kDownloadWorkers]);

}  // namespace core
