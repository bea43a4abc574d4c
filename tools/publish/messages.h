// Output of the tool: results on stdout, progress, warnings and errors on
// stderr, all as UTF-8 lines.
#pragma once
#include <string>

namespace publish {

void PrintOut(const std::wstring& line);
void PrintToStderr(const std::wstring& line);
// "pellwick-publish: " + line, on stderr.
void PrintError(const std::wstring& line);
void PrintWarning(const std::wstring& line);

}  // namespace publish
