#include "tools/publish/messages.h"

#include <cstdio>

#include "tools/publish/utf8_text.h"

namespace publish {

namespace {

void Print(std::FILE* stream, const std::wstring& line) {
    const std::string bytes = Utf8FromWide(line) + "\n";
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

}  // namespace

void PrintOut(const std::wstring& line) { Print(stdout, line); }
void PrintToStderr(const std::wstring& line) { Print(stderr, line); }
void PrintError(const std::wstring& line) { Print(stderr, L"pellwick-publish: " + line); }
void PrintWarning(const std::wstring& line) { Print(stderr, L"warning: " + line); }

}  // namespace publish
