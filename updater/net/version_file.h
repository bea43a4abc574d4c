// Reading a version text file ("productinfo.txt").
#pragma once
#include <string>

// The file as text: UTF-16 when it starts with a byte-order mark (the mark
// stays the first character), otherwise the ANSI code page; a zero character
// ends the text. Raises fw::CFileError when the file cannot be read.
std::wstring ReadVersionText(const std::wstring& path);

// The user's temporary folder as the system reports it, ending in a backslash.
std::wstring TempFolder();

// Writes the version file of the installed suite: the text this run's check
// read (checked), so that it names the release whose files the run compared
// or placed; the server's copy at url is fetched into the temporary folder
// only to see whether the server changed meanwhile, and serves when the check
// read nothing. Written beside the file and moved into place. False when
// nothing was recorded.
bool RecordVersion(const std::string& checked, const std::wstring& url, const std::wstring& version_file);
