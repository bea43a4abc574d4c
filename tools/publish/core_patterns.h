// The patterns file that picks the core files out of a release.
//
// One pattern per line over the release-relative path; "/" and "\" both
// separate folders; blank lines and lines starting with "#" are ignored;
// surrounding blanks are dropped. A pattern matches the whole path:
//   *    any run of characters within one name
//   ?    one character within one name
//   **   as a whole step: any number of folders, none included
// A pattern ending in "/" takes everything below that folder.
// Letters A to Z match either case. Examples: "zentor.exe",
// "program/*.dll", "**/*.ocx", "program/**".
#pragma once
#include <string>
#include <vector>

namespace publish {

struct CCorePattern {
    std::wstring text;  // "/" between steps, no leading "/"
    int line = 0;
};

// False with a message when the file is not UTF-8 text.
bool ParseCorePatterns(const std::string& bytes, std::vector<CCorePattern>& patterns, std::wstring& error);

// relative_path uses "/" between folders.
bool PatternMatches(const std::wstring& pattern, const std::wstring& relative_path);

}  // namespace publish
