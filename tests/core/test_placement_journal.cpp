#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include "core/placement_journal.h"

namespace {

using core::Journal;
using core::JournalRead;
using core::JournalRecord;
using core::JournalStep;

const std::wstring kStart = core::FormatJournalStart(L"c:\\brivanta");

TEST(PlacementJournal, WhatIsWrittenIsReadBack) {
    // The 32-bit view as the updater registers the class, the 64-bit view
    // as the suite's own registration left it.
    const std::wstring command = L"\"c:\\brivanta\\program\\zentor.exe\" -nodefault -nologo";
    const std::wstring command64 = L"\"c:\\brivanta\\program\\zentor.exe\" -nodefault";
    std::wstring text = core::FormatJournalStart(L"c:\\brivanta", {command, command64});
    const std::wstring md5 = L"0cc175b9c0f1b6a831c399e269772661";
    const JournalRecord records[] = {
        {JournalStep::kFolder, L"program\\forms\\nursing", L""},
        {JournalStep::kReplace, L"program\\Tessaly.dll", core::KeptName(1)},
        {JournalStep::kPlaced, L"program\\Tessaly.dll", L"", 73728, md5},
        {JournalStep::kAdd, L"program\\forms\\nursing\\vital signs.xml", L""},
        {JournalStep::kReplace, L"templates\\discharge summary.txt", core::KeptName(2)},
    };
    for (const JournalRecord& record : records) text += core::FormatJournalRecord(record);

    Journal journal;
    std::wstring why;
    ASSERT_EQ(core::ReadJournal(text, journal, why), JournalRead::kRead) << why;
    EXPECT_EQ(journal.suite_root, L"c:\\brivanta");
    EXPECT_EQ(journal.classes[static_cast<int>(core::ClassView::k32)], command);
    EXPECT_EQ(journal.classes[static_cast<int>(core::ClassView::k64)], command64);
    ASSERT_EQ(journal.records.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(journal.records[i].step, records[i].step);
        EXPECT_EQ(journal.records[i].path, records[i].path);
        EXPECT_EQ(journal.records[i].kept, records[i].kept);
        EXPECT_EQ(journal.records[i].size, records[i].size);
        EXPECT_EQ(journal.records[i].md5, records[i].md5);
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
        EXPECT_EQ(core::ReadJournal(core::FormatJournalStart(root) + L"add\tzentor.exe\n", journal, why),
                  JournalRead::kRead)
            << ::testing::PrintToString(std::wstring(root)) << why;
        EXPECT_EQ(journal.suite_root, root);
    }
    for (const wchar_t* root :
         {L"h:\\", L"h", L"1:", L"\\\\server", L"\\\\server\\", L"\\\\server\\his\\", L"\\\\s\\a:b"})
        EXPECT_FALSE(core::IsJournalSuiteRoot(root)) << ::testing::PrintToString(std::wstring(root));
}

// Only the suite's own server is ever registered back from a journal.
TEST(PlacementJournal, TheClassLineNamesTheSuitesOwnServer) {
    const std::wstring root = L"c:\\brivanta";
    for (const wchar_t* command :
         {L"\"c:\\brivanta\\program\\zentor.exe\" -nodefault -nologo", L"\"C:\\Brivanta\\Program\\ZENTOR.EXE\"",
          L"c:\\brivanta\\program\\zentor.exe /Automation", L"\"c:\\brivanta\\office 5\\zentor.exe\" -Embedding"})
        EXPECT_TRUE(core::IsSuiteClassCommand(command, root)) << ::testing::PrintToString(std::wstring(command));
    for (const wchar_t* command :
         {L"", L"\"c:\\brivanta\\zentor.exe\"", L"\"c:\\brivanta\\a\\b\\zentor.exe\"",
          L"\"c:\\brivanta\\..\\zentor.exe\"",
          L"\"c:\\brivanta\\program\\zentor.exe", L"\"c:\\brivanta\\program\\zentor.exe\"-x",
          L"\"c:\\brivanta\\program\\zentor.exe\" & calc", L"\"c:\\brivanta\\program\\zentor.exe\" -a1",
          L"\"c:\\brivanta2\\program\\zentor.exe\"", L"\"c:\\brivanta\\program\\zentor.exe.bat\"",
          L"\"c:\\brivanta\\prog\ram\\zentor.exe\"",
          L"\"\\\\evil\\share\\program\\zentor.exe\""})
        EXPECT_FALSE(core::IsSuiteClassCommand(command, root)) << ::testing::PrintToString(std::wstring(command));
    // What the reader would refuse is never written.
    const std::wstring foreign = L"\"c:\\windows\\evil.exe\"";
    Journal journal;
    std::wstring why;
    ASSERT_EQ(core::ReadJournal(core::FormatJournalStart(root, {foreign, foreign}), journal, why), JournalRead::kRead);
    EXPECT_FALSE(journal.classes[0] || journal.classes[1]);
}

TEST(PlacementJournal, AClassCommandWithALineBreakIsNotJournalled) {
    const std::wstring command = L"\"c:\\x\\zentor.exe\"\n-nodefault";
    Journal journal;
    std::wstring why;
    ASSERT_EQ(core::ReadJournal(core::FormatJournalStart(L"c:\\x", {command, std::nullopt}), journal, why),
              JournalRead::kRead);
    EXPECT_FALSE(journal.classes[0]);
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
        RefusedCase{"a class line naming another program",
                    kStart + L"class\t\"c:\\windows\\system32\\cmd.exe\" /c start evil\n", JournalRead::kDamaged},
        RefusedCase{"a class line naming another suite's server",
                    kStart + L"class\t\"c:\\other\\program\\zentor.exe\" -nodefault\n", JournalRead::kDamaged},
        RefusedCase{"a 64-bit class line naming another program",
                    kStart + L"class64\t\"c:\\windows\\system32\\cmd.exe\" /c start evil\n", JournalRead::kDamaged},
        RefusedCase{"a view's class line twice",
                    kStart + L"class64\tc:\\brivanta\\program\\zentor.exe\nclass64\tc:\\brivanta\\program\\zentor.exe\n",
                    JournalRead::kDamaged},
        RefusedCase{"a class line with more than switches",
                    kStart + L"class\t\"c:\\brivanta\\program\\zentor.exe\" c:\\evil.dll\n", JournalRead::kDamaged},
        RefusedCase{"a placed line before its file", kStart + L"placed\tprogram\\a.dll\t3\t" + std::wstring(32, L'a') +
                                                         L"\nadd\tprogram\\a.dll\n",
                    JournalRead::kDamaged},
        RefusedCase{"a placed line for another file",
                    kStart + L"add\tprogram\\a.dll\nplaced\tprogram\\b.dll\t3\t" + std::wstring(32, L'a') + L"\n",
                    JournalRead::kDamaged},
        RefusedCase{"a placed MD5 that is no MD5",
                    kStart + L"add\tprogram\\a.dll\nplaced\tprogram\\a.dll\t3\t" + std::wstring(32, L'g') + L"\n",
                    JournalRead::kDamaged},
        RefusedCase{"a placed size that is no size",
                    kStart + L"add\tprogram\\a.dll\nplaced\tprogram\\a.dll\t-3\t" + std::wstring(32, L'a') + L"\n",
                    JournalRead::kDamaged},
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
