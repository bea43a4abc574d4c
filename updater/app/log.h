// The diagnostic log for IT (LogFile of the settings file): one line per
// event, appended in UTF-8 with the local time and the thread, from any
// thread. Without a log file every call does nothing; a log that cannot be
// written is given up silently, never stopping the update.
//
//     Log(L"request %ls: status %lu, %llu bytes", url.c_str(), status, bytes);
#pragma once
#include <string>

// A log grows to at most this size; then it is renamed with the suffix ".1"
// (replacing the earlier one) and a new file begins.
constexpr unsigned long long kLogLimit = 1024 * 1024;

// The full path of the log for a LogFile value: empty stays empty, environment
// variables (%TEMP%) are expanded, and a relative path is taken from the
// executable's folder (base_folder).
std::wstring ResolveLogPath(const std::wstring& value, const std::wstring& base_folder);

// Opens (or switches to) the log at a full path; empty closes it. Only a
// local file whose name ends in ".log" is ever written: any other path (a
// program of the suite, a network path, a stream) gives no log. A log this
// user cannot write there (its folder locked to administrators) is kept
// under the same name in the user's own "%LOCALAPPDATA%\Pellwick".
void OpenLog(const std::wstring& path);
// The open log's path, empty when there is none.
std::wstring LogPath();

// printf rules of the C runtime with C99 conversions: %ls for a wide text,
// %d, %lu, %llu for numbers. One call, one line; line breaks in the text are
// written as blanks.
void Log(const wchar_t* format, ...);
