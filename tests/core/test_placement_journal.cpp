#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include "core/placement_journal.h"

namespace {

using core::Journal;
using core::JournalRead;
using core::JournalRecord;
using core::JournalStep;

const std::wstring kStart = core::FormatJournalStart(L"c:\\brivanta", nullptr);

TEST(PlacementJournal, WhatIsWrittenIsReadBack) {
    const std::wstring command = L"\"c:\\brivanta\\program\\zentor.exe\" -nodefault -nologo";
    std::wstring text = core::FormatJournalStart(L"c:\\brivanta", &command);
    const JournalRecord records[] = {
        {JournalStep::kFolder, L"program\\forms\\nursing", L""},
        {JournalStep::kReplace, L"program\\Tessaly.dll", core::KeptName(1)},
        {JournalStep::kAdd, L"program\\forms\\nursing\\vital signs.xml", L""},
        {JournalStep::kReplace, L"templates\\discharge summary.txt", core::KeptName(2)},
    };
    for (const JournalRecord& record : records) text += core::FormatJournalRecord(record);

    Journal journal;
    std::wstring why;
    ASSERT_EQ(core::ReadJournal(text, journal, why), JournalRead::kRead) << why;
    EXPECT_EQ(journal.suite_root, L"c:\\brivanta");
    EXPECT_TRUE(journal.has_class);
    EXPECT_EQ(journal.class_command, command);
    ASSERT_EQ(journal.records.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(journal.records[i].step, records[i].step);
        EXPECT_EQ(journal.records[i].path, records[i].path);
        EXPECT_EQ(journal.records[i].kept, records[i].kept);
    }
}

TEST(PlacementJournal, ALineCutByACrashAnnouncedNothingThatHappened) {
    const std::wstring whole = kStart + L"add\tprogram\\a.dll\n";
    // Cut in its middle, or left as zeros where the file system had grown
    // the file but not yet written its bytes.
    for (const std::wstring& cut : {std::wstring(L"replace\tprogram\\b.dll\tk"), std::wstring(L"add\tprog"),
                                    std::wstring(12, L'\0'), L"add\tpro" + std::wstring(5, L'\0')}) {
        Journal journal;
        std::wstring why;
        ASSERT_EQ(core::ReadJournal(whole + cut, journal, why), JournalRead::kRead) << why;
        ASSERT_EQ(journal.records.size(), 1u);
        EXPECT_EQ(journal.records[0].path, L"program\\a.dll");
    }
}

TEST(PlacementJournal, ACommittedJournalSaysSoAndKeepsItsSteps) {
    const std::wstring text = kStart + L"replace\tprogram\\a.dll\tk1\n" + core::FormatJournalCommit();
    Journal journal;
    std::wstring why;
    ASSERT_EQ(core::ReadJournal(text, journal, why), JournalRead::kRead) << why;
    EXPECT_TRUE(journal.committed);
    ASSERT_EQ(journal.records.size(), 1u);
    ASSERT_EQ(core::ReadJournal(kStart + L"replace\tprogram\\a.dll\tk1\ncomm", journal, why), JournalRead::kRead);
    EXPECT_FALSE(journal.committed) << "a commit line cut short committed nothing";
}

// Every root that a placement may begin on is read back: a suite at a drive
// or share root is restored like any other.
TEST(PlacementJournal, EveryRootThePlacementTakesIsReadBack) {
    for (const wchar_t* root : {L"c:\\brivanta", L"h:", L"\\\\server\\his", L"\\\\server\\his\\suite"}) {
        Journal journal;
        std::wstring why;
        EXPECT_EQ(core::ReadJournal(core::FormatJournalStart(root, nullptr) + L"add\tzentor.exe\n", journal, why),
                  JournalRead::kRead)
            << ::testing::PrintToString(std::wstring(root)) << why;
        EXPECT_EQ(journal.suite_root, root);
    }
    for (const wchar_t* root :
         {L"h:\\", L"h", L"1:", L"\\\\server", L"\\\\server\\", L"\\\\server\\his\\", L"\\\\s\\a:b"})
        EXPECT_FALSE(core::IsJournalSuiteRoot(root)) << ::testing::PrintToString(std::wstring(root));
}

TEST(PlacementJournal, AClassCommandWithALineBreakIsNotJournalled) {
    const std::wstring command = L"\"c:\\x\\zentor.exe\"\n-nodefault";
    Journal journal;
    std::wstring why;
    ASSERT_EQ(core::ReadJournal(core::FormatJournalStart(L"c:\\x", &command), journal, why), JournalRead::kRead);
    EXPECT_FALSE(journal.has_class);
}

struct RefusedCase {
    const char* what;
    std::wstring text;
    JournalRead read;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }

class RefusedJournal : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedJournal, NothingOfItIsGiven) {
    Journal journal;
    std::wstring why;
    EXPECT_EQ(core::ReadJournal(GetParam().text, journal, why), GetParam().read);
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(journal.records.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedJournal,
    ::testing::Values(
        RefusedCase{"empty", L"", JournalRead::kForeign},
        RefusedCase{"header without its line end", L"pellwick placement journal 1", JournalRead::kForeign},
        RefusedCase{"another format", L"pellwick placement journal 2\nsuite\tc:\\b\n", JournalRead::kForeign},
        RefusedCase{"another program's file", L"[Update]\nServerUrl=http://x\n", JournalRead::kForeign},
        RefusedCase{"no suite line", std::wstring(core::kJournalHeader) + L"\n", JournalRead::kDamaged},
        RefusedCase{"relative suite", std::wstring(core::kJournalHeader) + L"\nsuite\tbrivanta\n", JournalRead::kDamaged},
        RefusedCase{"drive as suite", std::wstring(core::kJournalHeader) + L"\nsuite\tc:\\\n", JournalRead::kDamaged},
        RefusedCase{"suite with dot steps", std::wstring(core::kJournalHeader) + L"\nsuite\tc:\\a\\..\\windows\n",
                    JournalRead::kDamaged},
        RefusedCase{"unknown step", kStart + L"delete\tprogram\\a.dll\n", JournalRead::kDamaged},
        RefusedCase{"path climbing out", kStart + L"add\t..\\windows\\a.dll\n", JournalRead::kDamaged},
        RefusedCase{"absolute path", kStart + L"add\tc:\\windows\\a.dll\n", JournalRead::kDamaged},
        RefusedCase{"rooted path", kStart + L"add\t\\windows\\a.dll\n", JournalRead::kDamaged},
        RefusedCase{"stream", kStart + L"add\tprogram\\a.dll:hidden\n", JournalRead::kDamaged},
        RefusedCase{"device", kStart + L"add\tprogram\\nul.txt\n", JournalRead::kDamaged},
        RefusedCase{"empty path", kStart + L"add\t\n", JournalRead::kDamaged},
        RefusedCase{"kept name of another form", kStart + L"replace\tprogram\\a.dll\t..\\a.dll\n",
                    JournalRead::kDamaged},
        RefusedCase{"replace without kept name", kStart + L"replace\tprogram\\a.dll\n", JournalRead::kDamaged},
        RefusedCase{"extra field", kStart + L"add\tprogram\\a.dll\tk1\n", JournalRead::kDamaged},
        RefusedCase{"file named twice", kStart + L"add\tprogram\\a.dll\nreplace\tPROGRAM\\A.DLL\tk1\n",
                    JournalRead::kDamaged},
        RefusedCase{"class line out of place", kStart + L"add\tprogram\\a.dll\nclass\tx\n", JournalRead::kDamaged},
        RefusedCase{"class line with a tab", kStart + L"class\tx\ty\n", JournalRead::kDamaged},
        RefusedCase{"a step after the commit", kStart + L"add\tprogram\\a.dll\ncommit\nadd\tb.dll\n",
                    JournalRead::kDamaged},
        RefusedCase{"a commit line with a field", kStart + L"add\tprogram\\a.dll\ncommit\tnow\n",
                    JournalRead::kDamaged},
        RefusedCase{"damage before a torn last line",
                    kStart + L"\x01\x02garbage\nadd\tprogram\\a.dll\nrepl" + std::wstring(8, L'\0'),
                    JournalRead::kDamaged},
        RefusedCase{"damage in the middle", kStart + L"add\tprogram\\a.dll\n\x01\x02garbage\nadd\tb.dll\n",
                    JournalRead::kDamaged}));

TEST(PlacementJournal, PathsArePlainNamesBelowTheSuite) {
    EXPECT_TRUE(core::IsJournalPath(L"program\\forms\\nursing\\vital signs.xml"));
    EXPECT_TRUE(core::IsJournalPath(L"zentor.exe"));
    for (const wchar_t* path : {L"", L"\\a", L"a\\", L"a\\\\b", L".", L"a\\.\\b", L"a\\..\\b", L"a/b", L"c:a",
                                L"a*", L"con", L"a\\aux.dll", L"a.", L"a "})
        EXPECT_FALSE(core::IsJournalPath(path)) << ::testing::PrintToString(std::wstring(path));
}

}  // namespace
