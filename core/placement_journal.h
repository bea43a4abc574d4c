// The journal of one placement: what the copy did to an installed suite, so
// that a failed or interrupted placement can be undone file by file. The
// journal is a text of lines, each ended by "\n", fields separated by a tab:
//
//     pellwick placement journal 1
//     suite\tc:\brivanta
//     class\t"c:\brivanta\program\zentor.exe" -nodefault -nologo
//     folder\tprogram\forms\nursing
//     replace\tprogram\tessaly.dll\tk1
//     add\tprogram\forms\nursing\vital signs.xml
//     commit
//
// A line is written and flushed before the step it announces, so a line cut
// short by a crash announces a step that never began: it is ignored. Every
// other line must be well formed, or the whole journal is refused. The
// commit line comes last: once it is on the disk the placed release stands,
// and what is left of the journal is only to be cleared away.
#pragma once
#include <string>
#include <vector>

namespace core {

extern const wchar_t kJournalHeader[];

enum class JournalStep {
    kFolder,    // the copy made this folder (relative to the suite root)
    kReplace,   // the file was moved aside under the kept name first
    kAdd,       // the file did not exist before
};

struct JournalRecord {
    JournalStep step;
    std::wstring path;   // relative to the suite root, no leading backslash
    std::wstring kept;   // kReplace only: "k" followed by decimal digits
};

struct Journal {
    std::wstring suite_root;
    bool committed = false;       // the commit line was written
    bool has_class = false;       // the class's server command line before the run
    std::wstring class_command;
    std::vector<JournalRecord> records;
};

// The lines that begin a journal: header, suite root and, when given, the
// class's server command line (one without a line break or tab).
std::wstring FormatJournalStart(const std::wstring& suite_root, const std::wstring* class_command);
std::wstring FormatJournalRecord(const JournalRecord& record);
std::wstring FormatJournalCommit();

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
// path or a kept name is not of the journal's form, or a path is named twice.
// Nothing of a refused journal is to be acted on; why says what was wrong.
JournalRead ReadJournal(const std::wstring& text, Journal& journal, std::wstring& why);

}  // namespace core
