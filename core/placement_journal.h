// The journal of one placement: what the copy did to an installed suite, so
// that a failed or interrupted placement can be undone file by file. The
// journal is a text of lines, each ended by "\n", fields separated by a tab:
//
//     pellwick placement journal 1
//     suite\tc:\brivanta
//     class\t"c:\brivanta\program\zentor.exe" -nodefault -nologo
//     class64\t"c:\brivanta\program\zentor.exe" -nodefault
//     folder\tprogram\forms\nursing
//     replace\tprogram\tessaly.dll\tk1
//     placed\tprogram\tessaly.dll\t73728\t0cc175b9c0f1b6a831c399e269772661
//     add\tprogram\forms\nursing\vital signs.xml
//     placed\tprogram\forms\nursing\vital signs.xml\t52\t92eb5ffee6ae2fec3ad71c777531578f
//     commit
//
// A line is written and flushed before the step it announces, so a line cut
// short by a crash announces a step that never began: it is ignored. Every
// other line must be well formed, or the whole journal is refused. A placed
// line follows the copy of a file announced by the add or replace line
// before it: the size and MD5 of what the run put there, so that a file
// changed since (the suite repaired by hand) is told from one the run left.
// The commit line comes last: once it is on the disk the placed release
// stands, and what is left of the journal is only to be cleared away.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace core {

extern const wchar_t kJournalHeader[];

enum class JournalStep {
    kFolder,    // the copy made this folder (relative to the suite root)
    kReplace,   // the file was moved aside under the kept name first
    kAdd,       // the file did not exist before
    kPlaced,    // the file announced before is in place: its size and MD5
};

struct JournalRecord {
    JournalRecord() = default;
    JournalRecord(JournalStep step_, std::wstring path_, std::wstring kept_ = std::wstring(),
                  unsigned long long size_ = 0, std::wstring md5_ = std::wstring())
        : step(step_), path(std::move(path_)), kept(std::move(kept_)), size(size_), md5(std::move(md5_)) {}

    JournalStep step = JournalStep::kAdd;
    std::wstring path;   // relative to the suite root, no leading backslash
    std::wstring kept;   // kReplace only: "k" followed by decimal digits
    unsigned long long size = 0;  // kPlaced only
    std::wstring md5;             // kPlaced only: 32 lower-case hexadecimal digits
};

// The registry views that hold the class's server command line: the 32-bit
// view, which the shipped program reads and writes as its own ("class"),
// and on 64-bit Windows the 64-bit view ("class64").
enum class ClassView { k32 = 0, k64 = 1 };
// The command line in each view before the run, by ClassView; none where
// the view held none.
using ClassCommands = std::array<std::optional<std::wstring>, 2>;

struct Journal {
    std::wstring suite_root;
    bool committed = false;       // the commit line was written
    ClassCommands classes;        // the class's server command lines before the run
    std::vector<JournalRecord> records;
};

// The lines that begin a journal: header, suite root and a class line for
// each view given (a command line that IsSuiteClassCommand accepts and that
// holds no line break or tab; any other is left out).
std::wstring FormatJournalStart(const std::wstring& suite_root, const ClassCommands& classes = {});
std::wstring FormatJournalRecord(const JournalRecord& record);
std::wstring FormatJournalCommit();

// Whether a class line may be written back for the suite: the suite's own
// executable ("zentor.exe" in a folder directly below suite_root, quoted
// where its path holds a blank) and nothing after it but switches ("-x",
// "/x", letters only). A planted journal must not register another program.
bool IsSuiteClassCommand(const std::wstring& command, const std::wstring& suite_root);

// A suite root that a journal may name: an absolute folder of plain names
// below a drive or share root ("c:\brivanta"), or such a root itself as the
// placement names it ("h:", "\\server\his").
bool IsJournalSuiteRoot(const std::wstring& root);

// The kept name of the n-th replaced file: "k<n>".
std::wstring KeptName(unsigned long n);

// A relative path that the journal may name: plain names separated by single
// backslashes (the rule of core::IsFolderBelowARoot), none of them a device.
bool IsJournalPath(const std::wstring& path);

enum class JournalRead { kRead, kForeign, kDamaged };

// Reads a journal's text. kForeign when the header is not ours (another
// program's file, another format); kDamaged when a complete line is not
// well formed, the suite root is not one that IsJournalSuiteRoot accepts, a
// path or a kept name is not of the journal's form, a path is named twice,
// a placed line names no file announced before it, or a class line is not
// the suite's own server (IsSuiteClassCommand).
// Nothing of a refused journal is to be acted on; why says what was wrong.
JournalRead ReadJournal(const std::wstring& text, Journal& journal, std::wstring& why);

}  // namespace core
