#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/download_split.h"

namespace {

using core::EntryLength;
using core::WorkerRun;

std::vector<EntryLength> Lengths(std::initializer_list<const wchar_t*> texts) {
    std::vector<EntryLength> out;
    for (const wchar_t* text : texts) out.push_back(text ? EntryLength(text) : std::nullopt);
    return out;
}

std::vector<EntryLength> Equal(int n, const wchar_t* length) { return std::vector<EntryLength>(n, length); }

struct SplitCase {
    const char* name;
    std::vector<EntryLength> lengths;
    int result;
    std::vector<int32_t> counts;
};

std::string CaseName(const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; }

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, Counts) {
    const SplitCase& c = GetParam();
    int32_t counts[core::kDownloadWorkers] = {-7, -7, -7, -7, -7};
    EXPECT_EQ(c.result, core::SplitDownloadList(c.lengths, counts));
    EXPECT_EQ(c.counts, std::vector<int32_t>(counts, counts + core::kDownloadWorkers));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitTest,
    ::testing::Values(
        // Share 200: each run counts two entries, and starts one after the
        // entry that ended the previous run.
        SplitCase{"TenEqual", Equal(10, L"100"), 1, {2, 2, 2, 2, 2}},
        // The first entry alone exceeds the share: run 1 counts nothing.
        SplitCase{"OneHoldsNinetyPercent", Lengths({L"900", L"25", L"25", L"25", L"25"}), 0, {0, 4, 0, 0, 1}},
        SplitCase{"Empty", {}, 0, {0, 0, 0, 0, 0}},
        // An absent Length ends the split at once, whatever was counted.
        SplitCase{"MissingLengthInTotal", Lengths({L"100", L"100", nullptr, L"100"}), 0, {0, 0, 0, 0, 0}},
        // A run reaching the share exactly still counts the entry.
        SplitCase{"ShareReachedExactly", Equal(15, L"100"), 1, {3, 3, 3, 3, 3}},
        // Length read as the settings read numbers: leading blanks, sign,
        // digits up to the first other character; no digits is 0.
        SplitCase{"LengthTexts", Lengths({L" 100", L"+100", L"100 bytes", L"x", L"100", L"100", L"100", L"100", L"100",
                                          L"100", L"100"}),
                  1, {2, 3, 2, 2, 2}},
        SplitCase{"FewerEntriesThanRuns", Equal(4, L"10"), 0, {0, 0, 0, 0, 4}},
        // Sums beyond 2 GiB do not wrap.
        SplitCase{"BeyondTwoGiB", Equal(10, L"1000000000"), 1, {2, 2, 2, 2, 2}}),
    CaseName);

std::vector<std::pair<int32_t, int32_t>> Pairs(const WorkerRun runs[core::kDownloadWorkers]) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int w = 0; w < core::kDownloadWorkers; ++w) out.emplace_back(runs[w].first, runs[w].last);
    return out;
}

using RunList = std::vector<std::pair<int32_t, int32_t>>;

TEST(WorkerRuns, FromCountsTheFifthEndsBeyondTheLastEntry) {
    const int32_t counts[] = {2, 2, 2, 2, 2};
    WorkerRun runs[core::kDownloadWorkers];
    core::RunsFromCounts(counts, 10, runs);
    EXPECT_EQ((RunList{{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 10}}), Pairs(runs));
}

TEST(WorkerRuns, FallbackByCount) {
    struct {
        int32_t n;
        RunList expected;
    } cases[] = {
        {100, {{0, 33}, {34, 66}, {67, 80}, {81, 90}, {91, 100}}},
        // Workers 2 to 4 get empty runs; worker 5 only index 1, which has no entry.
        {1, {{0, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 1}}},
        {0, {{0, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}}},
        {10, {{0, 3}, {4, 6}, {7, 8}, {9, 9}, {10, 10}}},
    };
    for (const auto& c : cases) {
        WorkerRun runs[core::kDownloadWorkers];
        core::FallbackRuns(c.n, runs);
        EXPECT_EQ(c.expected, Pairs(runs)) << "n = " << c.n;
    }
}

}  // namespace
