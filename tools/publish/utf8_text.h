// UTF-8 at the edges of the tool (command line, file names on Linux, XML
// bytes, console output); wide text inside, as everywhere in the project.
#pragma once
#include <string>

namespace publish {

// Strict decoding: false on a malformed or overlong sequence, an encoded
// surrogate or a value beyond U+10FFFF. Where wchar_t has 16 bits, code
// points beyond U+FFFF become surrogate pairs.
bool DecodeUtf8(const std::string& bytes, std::wstring& text);

// Lenient decoding for messages: a malformed byte becomes U+FFFD.
std::wstring WideFromUtf8(const std::string& bytes);

std::string Utf8FromWide(const std::wstring& text);

// The text without leading and trailing blanks, tabs and line ends.
std::wstring TrimBlanks(const std::wstring& text);

}  // namespace publish
