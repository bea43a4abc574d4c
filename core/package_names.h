// Names of download list entries as the workers turn them into package and
// plain-file URLs and target paths. All matching is case-sensitive.
#pragma once
#include <string>

namespace core {

// Every occurrence of from replaced by to, scanning left to right; replaced
// text is not searched again.
std::wstring ReplaceAll(std::wstring text, const std::wstring& from, const std::wstring& to);

// Drops every ".zip" from a name. A name that holds "image.zip" keeps its
// ".zip" unless it also holds ".zip.zip" (a packed archive), in which case
// every ".zip" goes: program\image.zip stays, program\image.zip.zip becomes
// program\image.
std::wstring RemoveZipSuffix(const std::wstring& text);

// Plain files live under "Brivanta", packages under "BrivantaAll".
std::wstring ReplaceBrivantaAllWithBrivanta(const std::wstring& text);
// Leaves a text that already names "BrivantaAll" untouched.
std::wstring ReplaceBrivantaWithBrivantaAll(const std::wstring& text);

}  // namespace core
