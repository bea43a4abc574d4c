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
//
// A line is written and flushed before the step it announces, so a line cut
// short by a crash announces a step that never began: it is ignored. Every
// other line must be well formed, or the whole journal is refused.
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
    bool has_class = false;       // the class's server command line before the run
    std::wstring class_command;
    std::vector<JournalRecord> records;
};

// The lines that begin a journal: header, suite root and, when given, the
// class's server command line (one without a line break or tab).
std::wstring FormatJournalStart(const std::wstring& suite_root, const std::wstring* class_command);
std::wstring FormatJournalRecord(const JournalRecord& record);

// The kept name of the n-th replaced file: "k<n>".
std::wstring KeptName(unsigned long n);

// A relative path that the journal may name: plain names separated by single
// backslashes (the rule of core::IsFolderBelowARoot), none of them a device.
bool IsJournalPath(const std::wstring& path);

enum class JournalRead { kRead, kForeign, kDamaged };

// Reads a journal's text. kForeign when the header is not ours (another
// program's file, another format); kDamaged when a complete line is not
// well formed, the suite root is not an absolute folder of plain names, a
// path or a kept name is not of the journal's form, or a path is named twice.
// Nothing of a refused journal is to be acted on; why says what was wrong.
JournalRead ReadJournal(const std::wstring& text, Journal& journal, std::wstring& why);

}  // namespace core
