// The version text "productinfo.txt" as the server and the installed suite
// hold it, and the rule that decides whether the server's version is newer.
#pragma once
#include <string>

namespace core {

// True when the file starts with a byte-order mark (FF FE or FE FF). Such a
// file is read as UTF-16 little-endian whatever the mark says.
bool IsUtf16VersionText(const std::string& bytes);

// The whole file, mark included, as UTF-16 little-endian code units; a zero
// unit ends the text, and a trailing odd byte, being half a unit, is dropped.
// The mark therefore stays the first character of the text.
std::wstring DecodeUtf16VersionText(const std::string& bytes);

// The text after the first colon (the whole text when it has none): what the
// dialog shows as a version.
std::wstring VersionDisplayForm(const std::wstring& text);

// The last three comma-separated fields of a version text, read from the
// right; f3 is the most significant. Fields further left (and any label in
// front of them) take no part. Missing fields are empty.
struct VersionFields {
    std::wstring f3;
    std::wstring f2;
    std::wstring f1;
};
VersionFields VersionTriple(const std::wstring& text);

// 1 when the server's version is newer than the installed one, else 0.
// Identical texts are never newer; a text with fewer than three fields always
// asks for the update; otherwise the triples compare as decimal numbers.
int IsServerVersionNewer(const std::wstring& server_text, const std::wstring& installed_text);

}  // namespace core
