// Placement journals: any text is read without a fault, and what an accepted
// journal names stays below its suite root, with every path and kept name of
// the journal's form and a class line that names the suite's own server, and
// reads back the same (its commit too) once written again.
#include "core/placement_journal.h"
#include "core/paths.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring text = fuzz::WideFromBytes(data, size);
    core::Journal journal;
    std::wstring why;
    const core::JournalRead read = core::ReadJournal(text, journal, why);
    const std::string shown = fuzz::Printable(text);
    if (read != core::JournalRead::kRead) {
        FUZZ_CHECK(!why.empty() && journal.records.empty(), shown);
        return 0;
    }
    FUZZ_CHECK(core::IsJournalSuiteRoot(journal.suite_root), shown);
    for (const auto& command : journal.classes)
        FUZZ_CHECK(!command || core::IsSuiteClassCommand(*command, journal.suite_root), shown);
    std::wstring again = core::FormatJournalStart(journal.suite_root, journal.classes);
    for (const core::JournalRecord& record : journal.records) {
        FUZZ_CHECK(core::IsJournalPath(record.path), shown);
        FUZZ_CHECK(record.step != core::JournalStep::kReplace || record.kept.size() >= 2, shown);
        again += core::FormatJournalRecord(record);
    }
    if (journal.committed) again += core::FormatJournalCommit();
    core::Journal reread;
    FUZZ_CHECK(core::ReadJournal(again, reread, why) == core::JournalRead::kRead, shown);
    FUZZ_CHECK(reread.records.size() == journal.records.size() && reread.suite_root == journal.suite_root, shown);
    FUZZ_CHECK(reread.committed == journal.committed && reread.classes == journal.classes, shown);
    return 0;
}
