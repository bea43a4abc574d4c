#include "tools/publish/messages.h"

#include <cstdio>
#include <cwchar>

#include "tools/publish/utf8_text.h"

namespace publish {

namespace {

// Characters that a terminal acts on or that hide or reorder what follows:
// C0 and C1 controls, DEL, line and paragraph separators, bidirectional
// marks and overrides.
bool ActsOnTerminal(wchar_t c) {
    const unsigned long code = static_cast<unsigned long>(c);
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x200E || code == 0x200F ||
           (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

void Write(std::FILE* stream, const std::wstring& text) {
    const std::string bytes = Utf8FromWide(text) + "\n";
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

void Print(std::FILE* stream, const std::wstring& line) { Write(stream, EscapedForTerminal(line)); }

}  // namespace

std::wstring EscapedForTerminal(const std::wstring& text) {
    std::wstring shown;
    shown.reserve(text.size());
    for (wchar_t c : text) {
        if (!ActsOnTerminal(c)) {
            shown += c;
            continue;
        }
        wchar_t code[16];
        const unsigned long value = static_cast<unsigned long>(c);
        std::swprintf(code, 16, value <= 0xFF ? L"\\x%02lX" : L"\\u%04lX", value);
        shown += code;
    }
    return shown;
}

void PrintOut(const std::wstring& line) { Print(stdout, line); }
void PrintError(const std::wstring& line) { Print(stderr, L"pellwick-publish: " + line); }
void PrintWarning(const std::wstring& line) { Print(stderr, L"warning: " + line); }
void PrintOwnText(const std::wstring& text, bool to_stderr) { Write(to_stderr ? stderr : stdout, text); }

}  // namespace publish
