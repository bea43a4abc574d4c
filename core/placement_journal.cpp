/*
 * Writes and reads a placement journal as text. FormatJournalStart, FormatJournalRecord and
 * FormatJournalCommit produce the opening lines, one line per step and the commit line.
 * ReadJournal takes back only complete lines and checks them in the order they must come: header,
 * suite line, class lines before any step, step lines, and the commit last. A single malformed
 * complete line refuses the whole journal. FormatJournalStart filters class lines through the same
 * IsSuiteClassCommand test the reader applies, so what it writes is what the reader accepts.
 */
#include "core/placement_journal.h"

#include <cwchar>
#include <set>
#include "core/entry_name.h"
#include "core/paths.h"

namespace core {

// Compared exactly with the first line, so a journal written with "\r\n" endings keeps a "\r" on
// that line and is read as foreign.
const wchar_t kJournalHeader[] = L"pellwick placement journal 1";

namespace {

const wchar_t kSuite[] = L"suite";
// By ClassView.
const wchar_t* const kClass[] = {L"class", L"class64"};
const wchar_t kFolder[] = L"folder";
const wchar_t kReplace[] = L"replace";
const wchar_t kAdd[] = L"add";
const wchar_t kCommit[] = L"commit";
const wchar_t kPlaced[] = L"placed";

// Exactly 32 characters of 0-9 and a-f; an MD5 written in upper case is refused.
bool IsLowerHex32(const std::wstring& text) {
    if (text.size() != 32) return false;
    for (wchar_t c : text)
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
    return true;
}

// One to nineteen decimal digits keeps the value below 10^19, so the loop cannot overflow an
// unsigned long long; leading zeros pass, signs and blanks do not.
bool ReadSize(const std::wstring& text, unsigned long long& size) {
    if (text.empty() || text.size() > 19) return false;
    size = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        size = size * 10 + static_cast<unsigned long long>(c - L'0');
    }
    return true;
}

// "-" or "/" followed by one or more ASCII letters only: "-nologo" and "/x" pass, while "-" alone,
// "-x1" and "--x" do not.
bool IsSwitch(const std::wstring& word) {
    if (word.size() < 2 || (word[0] != L'-' && word[0] != L'/')) return false;
    for (size_t i = 1; i < word.size(); ++i)
        if (!((word[i] >= L'a' && word[i] <= L'z') || (word[i] >= L'A' && word[i] <= L'Z'))) return false;
    return true;
}

// The view a class line's keyword names, or -1.
int ClassViewOf(const std::wstring& keyword) {
    // Exact, case-sensitive match: "Class" is no class line and falls through to ReadRecord as an
    // unknown step.
    for (int view = 0; view < 2; ++view)
        if (keyword == kClass[view]) return view;
    return -1;
}

// Splits at every tab and keeps empty fields: "a\t\tb" gives three fields and a line without a tab
// gives one. The result is never empty, so fields[0] always exists in ReadRecord.
std::vector<std::wstring> SplitFields(const std::wstring& line) {
    std::vector<std::wstring> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find(L'\t', start);
        fields.push_back(line.substr(start, tab == std::wstring::npos ? std::wstring::npos : tab - start));
        if (tab == std::wstring::npos) return fields;
        start = tab + 1;
    }
}

// The form KeptName writes: "k" and one to ten decimal digits; ten digits hold 4294967295, the
// largest 32-bit count.
bool IsKeptName(const std::wstring& name) {
    if (name.size() < 2 || name.size() > 11 || name[0] != L'k') return false;
    for (size_t i = 1; i < name.size(); ++i)
        if (name[i] < L'0' || name[i] > L'9') return false;
    return true;
}

// Sets why and returns false, so each check refuses in one return statement.
bool Refuse(const std::wstring& reason, std::wstring& why) {
    why = reason;
    return false;
}

// The first field picks the step and the field count it needs: replace 3, placed 4, folder and add
// 2. An unknown keyword is refused before the count is checked. Every step's path must pass
// IsJournalPath, and kept, size and md5 are filled only for the steps that carry them.
bool ReadRecord(const std::vector<std::wstring>& fields, JournalRecord& record, std::wstring& why) {
    const std::wstring& kind = fields[0];
    const size_t wanted = kind == kReplace ? 3 : kind == kPlaced ? 4 : 2;
    if (kind == kFolder)
        record.step = JournalStep::kFolder;
    else if (kind == kReplace)
        record.step = JournalStep::kReplace;
    else if (kind == kAdd)
        record.step = JournalStep::kAdd;
    else if (kind == kPlaced)
        record.step = JournalStep::kPlaced;
    else
        return Refuse(L"unknown step \"" + kind + L"\"", why);
    if (fields.size() != wanted) return Refuse(L"a " + kind + L" line with the wrong number of fields", why);
    if (!IsJournalPath(fields[1])) return Refuse(L"a path that is not the suite's: " + fields[1], why);
    record.path = fields[1];
    if (record.step == JournalStep::kReplace) {
        if (!IsKeptName(fields[2])) return Refuse(L"a kept name not of the journal's form: " + fields[2], why);
        record.kept = fields[2];
    }
    if (record.step == JournalStep::kPlaced) {
        if (!ReadSize(fields[2], record.size)) return Refuse(L"a placed size that is no size: " + fields[2], why);
        if (!IsLowerHex32(fields[3])) return Refuse(L"a placed MD5 that is no MD5: " + fields[3], why);
        record.md5 = fields[3];
    }
    return true;
}

}  // namespace

// Class lines come in view order, "class" before "class64". suite_root is written as given, so a
// root that IsJournalSuiteRoot refuses yields a journal the reader calls damaged.
std::wstring FormatJournalStart(const std::wstring& suite_root, const ClassCommands& classes) {
    std::wstring text = std::wstring(kJournalHeader) + L"\n" + kSuite + L"\t" + suite_root + L"\n";
    // Only what the reader takes back: a journal must never be refused for
    // the registration it found.
    for (size_t view = 0; view < classes.size(); ++view) {
        const std::optional<std::wstring>& command = classes[view];
        if (command && command->find_first_of(L"\t\r\n") == std::wstring::npos &&
            IsSuiteClassCommand(*command, suite_root))
            text += std::wstring(kClass[view]) + L"\t" + *command + L"\n";
    }
    return text;
}

// Mirrors the field layout ReadRecord expects for each step; the decimal size is read back by
// ReadSize. A step value outside the enum falls through to an empty string.
std::wstring FormatJournalRecord(const JournalRecord& record) {
    switch (record.step) {
        case JournalStep::kFolder: return std::wstring(kFolder) + L"\t" + record.path + L"\n";
        case JournalStep::kReplace: return std::wstring(kReplace) + L"\t" + record.path + L"\t" + record.kept + L"\n";
        case JournalStep::kAdd: return std::wstring(kAdd) + L"\t" + record.path + L"\n";
        case JournalStep::kPlaced:
            return std::wstring(kPlaced) + L"\t" + record.path + L"\t" + std::to_wstring(record.size) + L"\t" +
                   record.md5 + L"\n";
    }
    return std::wstring();
}

std::wstring FormatJournalCommit() { return std::wstring(kCommit) + L"\n"; }

// Three forms pass: a folder below a root as IsFolderBelowARoot judges it; a bare drive such as
// "h:" with an ASCII letter; and a share root such as "\\server\his", tested by asking whether
// "\\server\his\x" is a folder below a root. A share root with a trailing backslash is refused.
bool IsJournalSuiteRoot(const std::wstring& root) {
    if (IsFolderBelowARoot(root)) return true;
    if (root.size() == 2 && root[1] == L':')
        return (root[0] >= L'a' && root[0] <= L'z') || (root[0] >= L'A' && root[0] <= L'Z');
    // "\\server\share": a share's root is a folder below nothing but the server.
    return root.compare(0, 2, L"\\\\") == 0 && root.back() != L'\\' && IsFolderBelowARoot(root + L"\\x");
}

// A quoted path ends at the next quote, an unquoted one at the first blank. With suite_root
// "c:\brivanta", "\"C:\Brivanta\Program\zentor.exe\" -nodefault" lowers to
// "c:\brivanta\program\zentor.exe". The folder between root and exe is "program", a single journal
// name, and the rest " -nodefault" holds only switches, so the command passes.
bool IsSuiteClassCommand(const std::wstring& command, const std::wstring& suite_root) {
    // No control character: the registry's value is one line of a path and switches.
    for (wchar_t c : command)
        if (c < 0x20 || c == 0x7F) return false;
    std::wstring path, rest;
    if (!command.empty() && command[0] == L'"') {
        const size_t close = command.find(L'"', 1);
        if (close == std::wstring::npos) return false;
        path = command.substr(1, close - 1);
        rest = command.substr(close + 1);
    } else {
        const size_t blank = command.find(L' ');
        path = command.substr(0, blank);
        rest = blank == std::wstring::npos ? std::wstring() : command.substr(blank);
    }
    const std::wstring root = LowerAscii(suite_root) + L"\\";
    const std::wstring lower = LowerAscii(path);
    const std::wstring exe = L"\\zentor.exe";
    // The strict size test leaves at least one character for the folder name between root and exe.
    if (lower.size() <= root.size() + exe.size() || lower.compare(0, root.size(), root) != 0 ||
        lower.compare(lower.size() - exe.size(), exe.size(), exe) != 0)
        return false;
    const std::wstring folder = lower.substr(root.size(), lower.size() - root.size() - exe.size());
    if (!IsJournalPath(folder) || folder.find(L'\\') != std::wstring::npos) return false;
    // The rest must start with a blank, which refuses text glued to the closing quote. Repeated
    // blanks give empty words, which are skipped.
    if (!rest.empty() && rest[0] != L' ') return false;
    for (size_t start = 0; start < rest.size();) {
        const size_t end = rest.find(L' ', start);
        const std::wstring word = rest.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!word.empty() && !IsSwitch(word)) return false;
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return true;
}

std::wstring KeptName(unsigned long n) { return L"k" + std::to_wstring(n); }

// Prefixing "c:\" lets IsFolderBelowARoot judge a relative path by its absolute rules. Each
// backslash-separated name is then tested, so "program\forms\nursing" checks "program", "forms"
// and "nursing" against the device names.
bool IsJournalPath(const std::wstring& path) {
    if (path.empty() || !IsFolderBelowARoot(L"c:\\" + path)) return false;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find(L'\\', start);
        if (IsReservedDeviceName(path.substr(start, end == std::wstring::npos ? end : end - start))) return false;
        if (end == std::wstring::npos) return true;
        start = end + 1;
    }
}

// result is emptied first and filled only at the end, so a refused journal leaves nothing partly
// read in it.
JournalRead ReadJournal(const std::wstring& text, Journal& result, std::wstring& why) {
    result = Journal();
    Journal journal;
    // Only complete lines count: the last one may have been cut by a crash.
    std::vector<std::wstring> lines;
    // Keeps only text that ends in "\n". A text with no newline at all has no lines and is
    // reported foreign.
    for (size_t start = 0;;) {
        const size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.empty() || lines[0] != kJournalHeader) {
        why = L"not a placement journal of this program";
        return JournalRead::kForeign;
    }
    // A header with nothing after it, as when a crash cut the suite line, is damaged rather than
    // foreign.
    if (lines.size() < 2) {
        why = L"no suite named";
        return JournalRead::kDamaged;
    }
    const std::vector<std::wstring> suite = SplitFields(lines[1]);
    if (suite.size() != 2 || suite[0] != kSuite || !IsJournalSuiteRoot(suite[1])) {
        why = L"the suite is not an absolute folder";
        return JournalRead::kDamaged;
    }
    journal.suite_root = suite[1];
    std::set<std::wstring> paths;
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::vector<std::wstring> fields = SplitFields(lines[i]);
        // Checked before the line's content, so any complete line after the commit, even an empty
        // one, refuses the journal.
        if (journal.committed) {
            why = L"a line after the commit";
            return JournalRead::kDamaged;
        }
        if (fields.size() == 1 && fields[0] == kCommit) {
            journal.committed = true;
            continue;
        }
        const int view = ClassViewOf(fields[0]);
        if (view >= 0) {
            // Only before the first step, once per view.
            if (!journal.records.empty() || journal.classes[view] || fields.size() != 2) {
                why = L"a class line out of place or with the wrong number of fields";
                return JournalRead::kDamaged;
            }
            if (!IsSuiteClassCommand(fields[1], journal.suite_root)) {
                why = L"a class line that is not the suite's own server: " + fields[1];
                return JournalRead::kDamaged;
            }
            journal.classes[view] = fields[1];
            continue;
        }
        JournalRecord record;
        if (!ReadRecord(fields, record, why)) return JournalRead::kDamaged;
        // Duplicates are found without regard to ASCII case. A folder's key gets a trailing
        // backslash, so a folder and a file with the same path are not the same name, while an add
        // and a replace of one file are.
        const std::wstring key = LowerAscii(record.path);
        if (record.step == JournalStep::kPlaced) {
            // Right after the add or replace line of its file, once.
            const JournalRecord* announced = journal.records.empty() ? nullptr : &journal.records.back();
            if (!announced || announced->step == JournalStep::kFolder || announced->step == JournalStep::kPlaced ||
                LowerAscii(announced->path) != key) {
                why = L"a placed line that follows no announcement of its file: " + record.path;
                return JournalRead::kDamaged;
            }
        } else if (!paths.insert(key + (record.step == JournalStep::kFolder ? L"\\" : L"")).second) {
            why = L"a path named twice: " + record.path;
            return JournalRead::kDamaged;
        }
        journal.records.push_back(record);
    }
    result = journal;
    return JournalRead::kRead;
}

}  // namespace core
