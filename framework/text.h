// Conversions at the edges (UTF-8, the ANSI code page) and printf-style
// formatting of wide texts. Everything inside the programs is UTF-16.
#pragma once
#include <cstdarg>
#include <string>

namespace fw {

std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);
std::wstring WideFromAnsi(const std::string& text);
std::string AnsiFromWide(const std::wstring& text);

// Formats with the C runtime's wide printf rules. Use numeric conversions
// and %ls only: the meaning of %s differs between runtimes.
std::wstring Format(const wchar_t* format, ...);
std::wstring FormatV(const wchar_t* format, va_list args);

}  // namespace fw
