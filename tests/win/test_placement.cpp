// The placement of a download onto an installed suite as one transaction:
// the journal, the commit, the rollback and the recovery at the next start,
// and what a failed new installation removes.
#include <gtest/gtest.h>

#include <windows.h>
#include <iterator>
#include <map>
#include <string>
#include <vector>
#include "core/file_proof.h"
#include "core/paths.h"
#include "framework/file.h"
#include "framework/handle.h"
#include "framework/text.h"
#include "tests/win/support/scratch.h"
#include "tests/win/support/standin_suite.h"
#include "tests/win/support/unix_links.h"
#include "updater/app/update_checker.h"
#include "updater/lists/file_system.h"
#include "updater/lists/placement.h"
#include "updater/system/folder_removal.h"
#include "updater/system/new_installation.h"
#include "updater/system/suite_location.h"

using testing_support::CScratchFolder;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

// Every file and folder below root: relative path -> content ("<folder>" for folders).
std::map<std::wstring, std::string> Tree(const std::wstring& root, const std::wstring& relative = L"") {
    std::map<std::wstring, std::string> tree;
    fw::CFileFind find;
    for (bool more = find.FindFile(root + L"\\" + relative + L"*"); more; more = find.FindNextFile()) {
        if (find.IsDots()) continue;
        const std::wstring name = relative + find.FileName();
        if (find.IsDirectory()) {
            tree[name + L"\\"] = "<folder>";
            for (const auto& entry : Tree(root, name + L"\\")) tree.insert(entry);
        } else {
            tree[name] = ReadBytes(root + L"\\" + name);
        }
    }
    return tree;
}

void Write(const std::wstring& path, const std::string& bytes) {
    CreateFolderPath(fw::PathExists(path) ? path : path.substr(0, path.rfind(L'\\')));
    WriteBytes(path, bytes);
}

// An installed suite (old release, a user's file, saved documents) and a
// download of the new release: one file replaced, one added in a new folder.
struct Suite {
    CScratchFolder scratch;
    std::wstring root = scratch / L"suite";
    std::wstring source = scratch / L"download\\brivanta\\";

    Suite() {
        Write(root + L"\\productinfo.txt", "V:5,0,7,30");
        Write(root + L"\\program\\Tessaly.dll", "old library");
        Write(root + L"\\program\\forms\\admission.xml", "old form");
        Write(root + L"\\notes of the ward.txt", "the user's");
        Write(root + L"\\program\\med3_temp\\tempSaved\\ward 3\\letter.doc", "saved document");
        Write(source + L"program\\Tessaly.dll", "new library");
        Write(source + L"program\\forms\\nursing\\vital signs.xml", "new form");
    }

    int Copy(CPlacement& placement) {
        CUpdateChecker checker;
        checker.placement = &placement;
        return checker.CopyFolder(source, root);
    }
};

const std::wstring kJournal = L"\\Pellwick.journal";

TEST(Placement, ARollBackPutsTheSuiteBackByteForByte) {
    Suite suite;
    const auto before = Tree(suite.root);
    CPlacement placement;
    ASSERT_TRUE(placement.Begin(suite.root, 1024));
    ASSERT_EQ(suite.Copy(placement), 1);
    EXPECT_EQ(ReadBytes(suite.root + L"\\program\\Tessaly.dll"), "new library");
    EXPECT_EQ(ReadBytes(suite.root + L"\\program\\forms\\nursing\\vital signs.xml"), "new form");
    EXPECT_TRUE(fw::FileExists(suite.root + kJournal + L"\\journal.txt"));

    EXPECT_TRUE(placement.RollBack());
    EXPECT_EQ(Tree(suite.root), before);
    EXPECT_FALSE(placement.IsOpen());
}

TEST(Placement, ACommitKeepsTheNewReleaseAndRemovesTheJournal) {
    Suite suite;
    CPlacement placement;
    ASSERT_TRUE(placement.Begin(suite.root, 1024));
    ASSERT_EQ(suite.Copy(placement), 1);
    EXPECT_TRUE(placement.Commit());
    EXPECT_FALSE(fw::PathExists(suite.root + kJournal));
    EXPECT_EQ(ReadBytes(suite.root + L"\\program\\Tessaly.dll"), "new library");
    EXPECT_EQ(ReadBytes(suite.root + L"\\notes of the ward.txt"), "the user's");
    // Nothing is left to roll back.
    EXPECT_TRUE(placement.RollBack());
    EXPECT_EQ(ReadBytes(suite.root + L"\\program\\Tessaly.dll"), "new library");
}

// A placement of download onto root that ends without commit or rollback,
// as a run that was killed part-way leaves it.
void PlaceAndEndWithoutCommit(const std::wstring& root, const std::wstring& download) {
    CPlacement interrupted;
    ASSERT_TRUE(interrupted.Begin(root, 1 << 20));
    CUpdateChecker checker;
    checker.placement = &interrupted;
    ASSERT_EQ(checker.CopyFolder(download, root), 1);
}

class Recovery : public ::testing::Test {
protected:
    void TearDown() override { testing_support::UnregisterSuiteClass(); }
};

DWORD Attributes(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }

// A read-only file of the suite is replaced, kept and, after the commit,
// removed; the placed file is not read-only even from a read-only source, so
// the next update replaces it and nothing of the journal stays to block it.
TEST(Placement, AReadOnlyFileIsReplacedAndNeverLeavesALeftover) {
    Suite suite;
    const std::wstring library = suite.root + L"\\program\\Tessaly.dll";
    ASSERT_TRUE(::SetFileAttributesW(library.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(::SetFileAttributesW((suite.source + L"program\\Tessaly.dll").c_str(), FILE_ATTRIBUTE_READONLY));
    for (int run = 0; run < 2; ++run) {
        CPlacement placement;
        ASSERT_TRUE(placement.Begin(suite.root, 1024)) << "run " << run;
        ASSERT_EQ(suite.Copy(placement), 1);
        EXPECT_TRUE(placement.Commit());
        EXPECT_FALSE(fw::PathExists(suite.root + kJournal)) << "run " << run;
        EXPECT_EQ(ReadBytes(library), "new library");
        EXPECT_EQ(Attributes(library) & FILE_ATTRIBUTE_READONLY, 0u);
    }
}

TEST(Placement, ARolledBackFileGetsBackItsAttributes) {
    Suite suite;
    const std::wstring library = suite.root + L"\\program\\Tessaly.dll";
    ASSERT_TRUE(::SetFileAttributesW(library.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    const auto before = Tree(suite.root);
    CPlacement placement;
    ASSERT_TRUE(placement.Begin(suite.root, 1024));
    ASSERT_EQ(suite.Copy(placement), 1);
    EXPECT_TRUE(placement.RollBack());
    EXPECT_EQ(Tree(suite.root), before);
    EXPECT_EQ(Attributes(library) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    ::SetFileAttributesW(library.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A virus scanner or backup agent holds the journal without delete sharing
// while the run commits: the release stands, and the next start clears the
// journal and the kept files instead of undoing the committed run.
TEST_F(Recovery, ACommittedRunIsNeverUndoneWhenItsJournalCouldNotGo) {
    CScratchFolder scratch;
    const auto standin = testing_support::InstallStandinSuite(scratch / L"Brivanta", "V:5,0,7,30");
    const std::wstring root = core::LowerAscii(standin.root);
    Write(scratch / L"download\\brivanta\\program\\zentor.bin", "new helper");
    Write(scratch / L"download\\brivanta\\program\\forms\\new.xml", "new form");
    const std::wstring journal = root + kJournal + L"\\journal.txt";
    CPlacement placement;
    ASSERT_TRUE(placement.Begin(root, 1 << 20));
    CUpdateChecker checker;
    checker.placement = &placement;
    ASSERT_EQ(checker.CopyFolder(scratch / L"download\\brivanta\\", root), 1);
    const auto placed = Tree(root);
    {
        fw::CHandle scanner(::CreateFileW(journal.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(scanner.IsValid());
        EXPECT_TRUE(placement.Commit());
        EXPECT_TRUE(fw::FileExists(journal)) << "held: it cannot have gone";
        EXPECT_EQ(ReadBytes(root + L"\\program\\forms\\new.xml"), "new form");
        // The start after, while the scanner still holds it: nothing undone.
        EXPECT_FALSE(RecoverInterruptedPlacement());
        EXPECT_EQ(ReadBytes(root + L"\\program\\zentor.bin"), "new helper");
    }
    EXPECT_FALSE(RecoverInterruptedPlacement());
    EXPECT_FALSE(fw::PathExists(root + kJournal));
    auto expected = placed;
    for (auto it = expected.begin(); it != expected.end();)
        it = it->first.rfind(L"Pellwick.journal", 0) == 0 ? expected.erase(it) : std::next(it);
    EXPECT_EQ(Tree(root), expected);
    CPlacement next;
    EXPECT_TRUE(next.Begin(root, 1024));
    EXPECT_TRUE(next.RollBack());
}

// A leftover journal folder without a journal that cannot be removed (a
// file in it is held) does not block the update: a fresh name beside it
// serves, and the start after an ended run finds the journal there.
TEST_F(Recovery, ALeftoverFolderThatCannotGoIsPassedOverForAFreshName) {
    CScratchFolder scratch;
    const auto standin = testing_support::InstallStandinSuite(scratch / L"Brivanta", "V:5,0,7,30");
    const std::wstring root = core::LowerAscii(standin.root);
    Write(root + kJournal + L"\\k7", "left by a committed run");
    fw::CHandle held(::CreateFileW((root + kJournal + L"\\k7").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.IsValid());
    Write(scratch / L"download\\brivanta\\program\\forms\\new.xml", "new form");
    const auto before = Tree(root);
    {
        CPlacement interrupted;
        ASSERT_TRUE(interrupted.Begin(root, 1 << 20));
        CUpdateChecker checker;
        checker.placement = &interrupted;
        ASSERT_EQ(checker.CopyFolder(scratch / L"download\\brivanta\\", root), 1);
        EXPECT_TRUE(fw::FileExists(root + kJournal + L".1\\journal.txt"));
    }
    EXPECT_TRUE(RecoverInterruptedPlacement());
    EXPECT_EQ(Tree(root), before);
}

// An interrupted placement whose suite is then repaired by hand: the start
// after leaves the repaired file as it is and undoes the rest.
TEST_F(Recovery, AFileChangedSinceThePlacementIsLeftAsItIs) {
    CScratchFolder scratch;
    const auto standin = testing_support::InstallStandinSuite(scratch / L"Brivanta", "V:5,0,7,30");
    const std::wstring root = core::LowerAscii(standin.root);
    Write(root + L"\\help\\readme.txt", "old readme");
    Write(scratch / L"download\\brivanta\\help\\readme.txt", "new readme");
    Write(scratch / L"download\\brivanta\\help\\whats new.txt", "new notes");
    ASSERT_NO_FATAL_FAILURE(PlaceAndEndWithoutCommit(root, scratch / L"download\\brivanta\\"));
    Write(root + L"\\help\\readme.txt", "repaired by hand");
    EXPECT_TRUE(RecoverInterruptedPlacement());
    EXPECT_EQ(ReadBytes(root + L"\\help\\readme.txt"), "repaired by hand");
    EXPECT_FALSE(fw::PathExists(root + L"\\help\\whats new.txt"));
    EXPECT_FALSE(fw::PathExists(root + kJournal));
}

// A journal planted in a folder that every user may write: a class line
// that names another program, or a step through a link, refuses it whole.
TEST_F(Recovery, APlantedJournalRegistersNothingAndActsThroughNoLink) {
    CScratchFolder scratch;
    const auto standin = testing_support::InstallStandinSuite(scratch / L"Brivanta", "V:5,0,7,30");
    const std::wstring root = core::LowerAscii(standin.root);
    std::wstring registered;
    ASSERT_TRUE(ReadServerCommandLine(ServerKey::kNative, registered));
    Write(scratch / L"outside\\victim.dll", "not the suite's");
    testing_support::MakeFolderLink(root + L"\\linked", scratch / L"outside");
    const std::string start = "pellwick placement journal 1\nsuite\t" + fw::Utf8FromWide(root) + "\n";
    const std::string journals[] = {
        start + "class\t\"c:\\windows\\system32\\cmd.exe\" /c start evil\nadd\tprogram\\zentor.bin\n",
        start + "add\tlinked\\victim.dll\n",
    };
    for (const std::string& text : journals) {
        Write(root + kJournal + L"\\journal.txt", text);
        EXPECT_FALSE(RecoverInterruptedPlacement());
        std::wstring now;
        ASSERT_TRUE(ReadServerCommandLine(ServerKey::kNative, now));
        EXPECT_EQ(now, registered);
        EXPECT_TRUE(fw::FileExists(root + L"\\program\\zentor.bin"));
        EXPECT_EQ(ReadBytes(scratch / L"outside\\victim.dll"), "not the suite's");
        EXPECT_FALSE(fw::PathExists(root + kJournal));
        testing_support::RemoveTree(root + kJournal + L".refused1");
    }
}

// A suite at a drive root keeps its journal there and is put back from it.
TEST_F(Recovery, ASuiteAtADriveRootIsPutBack) {
    CScratchFolder scratch;
    ::CreateDirectoryW((scratch / L"drive").c_str(), nullptr);
    testing_support::CMappedDrive drive(L'P', scratch / L"drive");
    const auto standin = testing_support::InstallStandinSuite(drive.Drive(), "V:5,0,7,30");
    const std::wstring root = core::LowerAscii(drive.Drive());
    Write(scratch / L"download\\brivanta\\program\\zentor.bin", "new helper");
    Write(scratch / L"download\\brivanta\\help\\whats new.txt", "new notes");
    const auto before = Tree(scratch / L"drive");
    ASSERT_NO_FATAL_FAILURE(PlaceAndEndWithoutCommit(root, scratch / L"download\\brivanta\\"));
    EXPECT_TRUE(RecoverInterruptedPlacement());
    EXPECT_EQ(Tree(scratch / L"drive"), before);
}

// A file held for good keeps the restore from finishing: three starts try,
// the third says it gives up, and later starts leave the suite alone.
TEST_F(Recovery, ARestoreThatCannotFinishIsTriedThreeTimes) {
    CScratchFolder scratch;
    const auto standin = testing_support::InstallStandinSuite(scratch / L"Brivanta", "V:5,0,7,30");
    const std::wstring root = core::LowerAscii(standin.root);
    Write(scratch / L"download\\brivanta\\help\\whats new.txt", "new notes");
    ASSERT_NO_FATAL_FAILURE(PlaceAndEndWithoutCommit(root, scratch / L"download\\brivanta\\"));
    const std::wstring added = root + L"\\help\\whats new.txt";
    fw::CHandle held(::CreateFileW(added.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.IsValid());
    for (int start = 1; start <= 4; ++start) {
        bool gave_up = true;
        EXPECT_FALSE(RecoverInterruptedPlacement(&gave_up));
        EXPECT_EQ(gave_up, start == 3) << "start " << start;
        EXPECT_TRUE(fw::FileExists(root + kJournal + L"\\journal.txt"));
    }
    held.Reset();
    // IT takes the journal folder away once the files are back by hand.
    testing_support::RemoveTree(root + kJournal);
}

core::ListedFile ProofOf(const std::string& bytes) {
    return core::ListedFileOf(std::to_wstring(bytes.size()),
                              core::DigestText(core::Md5Of(bytes.data(), bytes.size())));
}

// Only what the download proved lands: a work-folder file changed after its
// proof (another program wrote it) stops the copy, and everything goes back.
TEST(Placement, AFileChangedAfterItsProofIsNotPlaced) {
    Suite suite;
    const auto before = Tree(suite.root);
    CPlacement placement;
    const std::wstring form = suite.source + L"program\\forms\\nursing\\vital signs.xml";
    placement.OnlyFrom({{PlacementKey(suite.source + L"program\\Tessaly.dll"), ProofOf("new library")},
                        {PlacementKey(form), ProofOf("new form")}});
    Write(suite.source + L"program\\Tessaly.dll", "new librarX");
    ASSERT_TRUE(placement.Begin(suite.root, 1024));
    EXPECT_EQ(suite.Copy(placement), 2);
    EXPECT_TRUE(placement.RollBack());
    EXPECT_EQ(Tree(suite.root), before);
}

// Only the run that writes a journal plays it: another program (a second
// session's start, a scheduled task) cannot read it meanwhile.
TEST_F(Recovery, AJournalAnotherRunStillWritesIsLeftToThatRun) {
    CScratchFolder scratch;
    const auto standin = testing_support::InstallStandinSuite(scratch / L"Brivanta", "V:5,0,7,30");
    const std::wstring root = core::LowerAscii(standin.root);
    Write(scratch / L"download\\brivanta\\help\\whats new.txt", "new notes");
    CPlacement running;
    ASSERT_TRUE(running.Begin(root, 1 << 20));
    CUpdateChecker checker;
    checker.placement = &running;
    ASSERT_EQ(checker.CopyFolder(scratch / L"download\\brivanta\\", root), 1);
    EXPECT_FALSE(RecoverInterruptedPlacement());
    EXPECT_EQ(ReadBytes(root + L"\\help\\whats new.txt"), "new notes");
    EXPECT_TRUE(fw::FileExists(root + kJournal + L"\\journal.txt"));
    EXPECT_TRUE(running.RollBack());
    EXPECT_FALSE(fw::PathExists(root + L"\\help\\whats new.txt"));
}

TEST(Placement, AFileHeldOpenStopsTheCopyAndEverythingGoesBack) {
    Suite suite;
    Write(suite.source + L"program\\forms\\admission.xml", "new form");
    Write(suite.source + L"zz added last.txt", "never placed");
    const auto before = Tree(suite.root);
    const std::wstring held = suite.root + L"\\program\\forms\\admission.xml";
    fw::CHandle holder(::CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder.IsValid());
    CPlacement placement;
    ASSERT_TRUE(placement.Begin(suite.root, 1024));
    EXPECT_EQ(suite.Copy(placement), 2);
    EXPECT_TRUE(placement.RollBack());
    EXPECT_FALSE(placement.RestorePending());
    holder.Reset();
    EXPECT_EQ(Tree(suite.root), before);
}

// A placed file held open when the rollback comes (the suite started by a
// user meanwhile) keeps the restore from finishing, and the run says so
// rather than reporting the old release back.
TEST(Placement, ARollBackThatCannotFinishSaysSo) {
    Suite suite;
    CPlacement placement;
    ASSERT_TRUE(placement.Begin(suite.root, 1024));
    ASSERT_EQ(suite.Copy(placement), 1);
    const std::wstring placed = suite.root + L"\\program\\Tessaly.dll";
    fw::CHandle holder(::CreateFileW(placed.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder.IsValid());
    EXPECT_FALSE(placement.RollBack());
    EXPECT_TRUE(placement.RestorePending());
    EXPECT_TRUE(fw::FileExists(suite.root + kJournal + L"\\journal.txt"));
    holder.Reset();
    testing_support::RemoveTree(suite.root + kJournal);
}

TEST(Placement, NoRoomForTheFilesMeansNothingIsTouched) {
    Suite suite;
    const auto before = Tree(suite.root);
    CPlacement placement;
    EXPECT_FALSE(placement.Begin(suite.root, 1ull << 62));
    EXPECT_FALSE(placement.IsOpen());
    EXPECT_EQ(Tree(suite.root), before);
}

TEST(Placement, NoNewPlacementBeginsOverAJournalNotPlayedBack) {
    Suite suite;
    {
        CPlacement interrupted;
        ASSERT_TRUE(interrupted.Begin(suite.root, 1024));
        ASSERT_EQ(suite.Copy(interrupted), 1);
    }  // ended without commit or rollback, as a run that was killed
    const auto after_crash = Tree(suite.root);
    CPlacement next;
    EXPECT_FALSE(next.Begin(suite.root, 1024));
    EXPECT_EQ(Tree(suite.root), after_crash);
}

TEST_F(Recovery, AJournalLeftByAnEndedRunIsPlayedBackWithTheRegistration) {
    CScratchFolder scratch;
    const auto standin = testing_support::InstallStandinSuite(scratch / L"Brivanta", "V:5,0,7,30");
    const std::wstring root = standin.root;
    Write(root + L"\\program\\med3_temp\\zip\\kept.zip", "the suite's own");
    // The suite's own registration in the 64-bit view, the updater's in the 32-bit one.
    const std::wstring registered = testing_support::RegisteredSuiteClass(KEY_WOW64_32KEY);
    const std::wstring registered64 = L"\"" + standin.executable + L"\" -nodefault";
    testing_support::RegisterSuiteClass(registered64, REG_SZ, KEY_WOW64_64KEY);
    Write(scratch / L"download\\brivanta\\program\\zentor.exe", "new executable");
    Write(scratch / L"download\\brivanta\\program\\forms\\new.xml", "new form");
    const auto before = Tree(root);
    {
        CPlacement interrupted;
        ASSERT_TRUE(interrupted.Begin(core::LowerAscii(root), 1 << 20));
        CUpdateChecker checker;
        checker.placement = &interrupted;
        ASSERT_EQ(checker.CopyFolder(scratch / L"download\\brivanta\\", core::LowerAscii(root)), 1);
    }
    // Started during the run, the suite may have registered itself otherwise, in either view.
    testing_support::RegisterSuiteClass(L"\"" + standin.executable + L"\" -other", REG_SZ, KEY_WOW64_32KEY);
    testing_support::RegisterSuiteClass(L"\"" + standin.executable + L"\" -other64", REG_SZ, KEY_WOW64_64KEY);

    EXPECT_TRUE(RecoverInterruptedPlacement());
    EXPECT_EQ(Tree(root), before);
    EXPECT_EQ(testing_support::RegisteredSuiteClass(KEY_WOW64_32KEY), registered);
    EXPECT_EQ(testing_support::RegisteredSuiteClass(KEY_WOW64_64KEY), registered64);
    // Played back once: nothing is left to recover.
    EXPECT_FALSE(RecoverInterruptedPlacement());
}

TEST_F(Recovery, ADamagedOrForeignJournalIsSetAsideWithNothingRestored) {
    const std::string journals[] = {
        "[Update]\r\nServerUrl=http://x\r\n",
        "pellwick placement journal 1\nsuite\tc:\\brivanta\nreplace\t..\\..\\windows\\system32\\a.dll\tk1\n",
        "pellwick placement journal 1\nsuite\tc:\\another suite\nreplace\tprogram\\zentor.exe\tk1\n",
    };
    for (const std::string& text : journals) {
        CScratchFolder scratch;
        const auto standin = testing_support::InstallStandinSuite(scratch / L"Brivanta", "V:5,0,7,30");
        const std::wstring journal = standin.root + kJournal;
        Write(journal + L"\\journal.txt", text);
        Write(journal + L"\\k1", "planted");
        const auto before = Tree(standin.root);

        EXPECT_FALSE(RecoverInterruptedPlacement());
        auto after = Tree(standin.root);
        EXPECT_EQ(after.erase(L"Pellwick.journal.refused1\\journal.txt"), 1u);
        EXPECT_EQ(after.erase(L"Pellwick.journal.refused1\\k1"), 1u);
        after[L"Pellwick.journal\\"] = "<folder>";
        after[L"Pellwick.journal\\journal.txt"] = text;
        after[L"Pellwick.journal\\k1"] = "planted";
        after.erase(L"Pellwick.journal.refused1\\");
        EXPECT_EQ(after, before);
    }
}

// The file layer's calls as the placement makes them, the real ones made too:
// "<call> <name>", the name relative to the suite or the journal's folder.
class CRecordingFiles : public CPlacementFiles {
public:
    explicit CRecordingFiles(const std::wstring& root) : root_(core::LowerAscii(root) + L"\\") {}
    bool AppendLine(fw::CFile& journal, const std::wstring& line) override {
        Record(L"journal " + line.substr(0, line.find_first_of(L"\t\n")) +
               (line.find(L'\t') == std::wstring::npos ? L"" : L" " + Field(line)));
        return CPlacementFiles::AppendLine(journal, line);
    }
    bool Move(const std::wstring& from, const std::wstring& to, DWORD flags) override {
        Record(L"move " + Name(from));
        return CPlacementFiles::Move(from, to, flags);
    }
    bool Copy(const std::wstring& from, const std::wstring& to) override {
        Record(L"copy " + Name(to));
        return CPlacementFiles::Copy(from, to);
    }
    bool Flush(const std::wstring& path) override {
        Record(L"flush " + Name(path));
        return CPlacementFiles::Flush(path);
    }
    bool Delete(const std::wstring& path) override {
        Record(L"delete " + Name(path));
        return CPlacementFiles::Delete(path);
    }
    // Where call stands in the record; fails the test when it is not there.
    size_t At(const std::wstring& call) const {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == call) return i;
        ADD_FAILURE() << "not called: " << fw::Utf8FromWide(call);
        return calls.size();
    }
    std::vector<std::wstring> calls;

private:
    void Record(const std::wstring& call) { calls.push_back(call); }
    static std::wstring Field(const std::wstring& line) {
        const size_t start = line.find(L'\t') + 1;
        return line.substr(start, line.find_first_of(L"\t\n", start) - start);
    }
    std::wstring Name(const std::wstring& path) const {
        const std::wstring lower = core::LowerAscii(path);
        const size_t journal = lower.find(L"pellwick.journal\\");
        if (journal != std::wstring::npos) return lower.substr(journal + 17);
        return lower.compare(0, root_.size(), root_) == 0 ? lower.substr(root_.size()) : lower;
    }
    std::wstring root_;
};

// Each step's line reaches the disk before the step; each placed file is
// on the disk before its placed line and before the commit line; nothing
// kept goes before the commit line, and the journal goes last.
TEST(Placement, TheFileCallsComeInTheTransactionsOrder) {
    Suite suite;
    CRecordingFiles files(suite.root);
    CPlacement placement(files);
    ASSERT_TRUE(placement.Begin(suite.root, 1024));
    ASSERT_EQ(suite.Copy(placement), 1);
    ASSERT_TRUE(placement.Commit());
    const std::wstring replaced = L"program\\tessaly.dll", added = L"program\\forms\\nursing\\vital signs.xml";
    std::wstring shown;
    for (const auto& call : files.calls) shown += call + L"\n";
    SCOPED_TRACE(fw::Utf8FromWide(shown));
    EXPECT_LT(files.At(L"journal replace program\\Tessaly.dll"), files.At(L"move " + replaced));
    EXPECT_LT(files.At(L"move " + replaced), files.At(L"copy " + replaced));
    const std::wstring add_line = L"journal add program\\forms\\nursing\\vital signs.xml";
    EXPECT_LT(files.At(L"journal folder program\\forms\\nursing"), files.At(add_line));
    EXPECT_LT(files.At(add_line), files.At(L"copy " + added));
    for (const std::wstring& name : {replaced, added}) {
        EXPECT_LT(files.At(L"copy " + name), files.At(L"flush " + name));
        EXPECT_LT(files.At(L"flush " + name), files.At(L"journal commit"));
    }
    EXPECT_LT(files.At(L"flush " + replaced), files.At(L"journal placed program\\Tessaly.dll"));
    EXPECT_LT(files.At(L"journal commit"), files.At(L"delete k1"));
    EXPECT_LT(files.At(L"delete k1"), files.At(L"delete journal.txt"));
    EXPECT_EQ(files.calls.back(), L"delete journal.txt");
}

TEST(NewInstallation, AFailedOneRemovesWhatTheRunMadeAndNothingElse) {
    CScratchFolder scratch;
    const std::wstring target = scratch / L"Brivanta 5";
    Write(target + L"\\my letters\\letter.doc", "the user's");
    Write(target + L"\\readme of mine.txt", "the user's too");
    CInstallSnapshot snapshot;
    snapshot.Take(target + L"\\");
    Write(target + L"\\program\\zentor.exe", "installed");
    Write(target + L"\\my letters\\installed.txt", "installed");
    Write(target + L"\\productinfo.txt", "V:5,0,7,31");

    snapshot.RemoveWhatTheRunMade();
    EXPECT_EQ(Tree(target), (std::map<std::wstring, std::string>{{L"my letters\\", "<folder>"},
                                                                 {L"my letters\\letter.doc", "the user's"},
                                                                 {L"readme of mine.txt", "the user's too"}}));
}

TEST(NewInstallation, FoldersTheRunMadeGoWhenEmpty) {
    CScratchFolder scratch;
    CInstallSnapshot snapshot;
    std::vector<std::wstring> made;
    const std::wstring target = scratch / L"a\\b\\Brivanta 5\\";
    snapshot.Take(target);
    CreateFolderPath(target, &made);
    EXPECT_EQ(made.size(), 3u);
    snapshot.NoteMadeFolders(made);
    Write(target + L"program\\zentor.exe", "installed");
    snapshot.RemoveWhatTheRunMade();
    EXPECT_FALSE(fw::PathExists(scratch / L"a"));
    EXPECT_TRUE(fw::FolderExists(scratch.Path()));
}

TEST(UpdaterFolder, NoRemovalReachesIt) {
    const std::wstring updater = UpdaterFolder();
    ASSERT_FALSE(updater.empty());
    wchar_t program[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    EXPECT_TRUE(IsInUpdaterFolder(updater));
    EXPECT_TRUE(IsInUpdaterFolder(core::LowerAscii(updater) + L"\\"));
    EXPECT_TRUE(IsInUpdaterFolder(updater + L"\\sub\\file.txt"));
    EXPECT_FALSE(IsInUpdaterFolder(updater + L"x"));
    EXPECT_FALSE(RemoveFolderTree(updater));
    EXPECT_TRUE(fw::FileExists(program));
}

}  // namespace
