// Output of the tool: results on stdout, progress, warnings and errors on
// stderr, all as UTF-8 lines. Names in them come from release folders and
// server trees, so every line is escaped for the terminal.
#pragma once
#include <string>

namespace publish {

// Control characters, escape sequences and bidirectional overrides as
// "\x1B" or "\u202E"; everything else unchanged.
std::wstring EscapedForTerminal(const std::wstring& text);

void PrintOut(const std::wstring& line);
// "pellwick-publish: " + line, on stderr.
void PrintError(const std::wstring& line);
void PrintWarning(const std::wstring& line);
// The tool's own texts of several lines (usage), unescaped.
void PrintOwnText(const std::wstring& text, bool to_stderr);

}  // namespace publish
