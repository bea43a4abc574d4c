#include "updater/app/log.h"

#include <windows.h>
#include <shlobj.h>
#include <cstdarg>
#include <vector>
#include "framework/handle.h"
#include "framework/lock.h"
#include "framework/text.h"

namespace {

// Every writer goes through this one object; the lock keeps lines whole and
// the rotation single. It is a kernel lock: a download worker ended from
// outside while writing must not leave the dialog's last lines waiting.
class CLogWriter {
public:
    CLogWriter() = default;
    CLogWriter(const CLogWriter&) = delete;
    CLogWriter& operator=(const CLogWriter&) = delete;

    // A path that may not take the log is kept like an unwritable one:
    // nothing is opened.
    void Open(const std::wstring& path, bool allowed) {
        fw::CLockGuard hold(lock_);
        if (path == path_ && file_) return;
        file_.Reset();
        path_ = path;
        if (!path_.empty() && allowed) Reopen();
        open_ = file_.IsValid();
        if (!open_) open_error_ = ::GetLastError();
    }

    // Why the last Open gave no log.
    DWORD OpenError() const { return open_error_; }

    std::wstring Path() {
        fw::CLockGuard hold(lock_);
        return path_;
    }

    bool IsOpen() const { return open_; }

    void Write(const std::string& line) {
        fw::CLockGuard hold(lock_);
        if (!file_) return;
        LARGE_INTEGER size{};
        if (::GetFileSizeEx(file_.Get(), &size) && size.QuadPart > 0 &&
            static_cast<unsigned long long>(size.QuadPart) + line.size() > kLogLimit)
            Rotate();
        DWORD written = 0;
        if (file_) ::WriteFile(file_.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }

private:
    // Appending only: every write lands at the end, also when IT's viewer
    // or another program has the file open too.
    void Reopen() {
        file_.Reset(::CreateFileW(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    }

    // Should the rename fail (the old generation held open), the log goes on
    // growing in place rather than losing lines.
    void Rotate() {
        file_.Reset();
        ::MoveFileExW(path_.c_str(), (path_ + L".1").c_str(), MOVEFILE_REPLACE_EXISTING);
        Reopen();
        open_ = file_.IsValid();
    }

    fw::CKernelLock lock_;
    std::wstring path_;
    fw::CHandle file_;
    // Read without the lock: a call that sees a stale value only formats a
    // line for nothing, or skips one while the log is being opened.
    volatile bool open_ = false;
    DWORD open_error_ = 0;
};

CLogWriter g_log;

bool EndsWithDotLog(const std::wstring& path) {
    if (path.size() < 4) return false;
    std::wstring end = path.substr(path.size() - 4);
    for (auto& c : end)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return end == L".log";
}

// The value may come from the server's copy of the settings, so the log may
// never reach another file (appended to, and renamed away at the limit): only
// a local file whose name ends in ".log", judged by its full path (".." steps,
// slashes and trailing dots resolved as Windows resolves them). A network
// path (two backslashes, which also covers "\\?\UNC\" and devices such as
// "\\.\NUL" that a name like "nul.log" turns into) is refused, and so is a
// stream ("zentor.exe:x.log") or a short name standing for another file
// ("FILE~1.LOG" for "file.logs").
bool IsAllowedLogPath(const std::wstring& path) {
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return false;
    std::vector<wchar_t> buffer(needed + 1);
    const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0 || length >= buffer.size()) return false;
    const std::wstring full(buffer.data(), length);
    if (full.compare(0, 2, L"\\\\") == 0 || full.compare(0, 2, L"//") == 0) return false;
    if (full.find(L':', 2) != std::wstring::npos || !EndsWithDotLog(full)) return false;
    const DWORD long_needed = ::GetLongPathNameW(full.c_str(), nullptr, 0);
    if (long_needed == 0) return true;  // not there yet: it is made under this name
    std::vector<wchar_t> long_form(long_needed + 1);
    const DWORD long_length =
        ::GetLongPathNameW(full.c_str(), long_form.data(), static_cast<DWORD>(long_form.size()));
    return long_length > 0 && long_length < long_form.size() &&
           EndsWithDotLog(std::wstring(long_form.data(), long_length));
}

// The user's own folder for a log whose folder this user may not write
// (IT locked the program folder): "%LOCALAPPDATA%\Pellwick", made when
// missing; empty when the system names none.
std::wstring UserLogFolder() {
    wchar_t folder[MAX_PATH] = {};
    if (::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder) !=
        S_OK)
        return std::wstring();
    const std::wstring own = std::wstring(folder) + L"\\Pellwick";
    ::CreateDirectoryW(own.c_str(), nullptr);
    return own;
}

}  // namespace

std::wstring ResolveLogPath(const std::wstring& value, const std::wstring& base_folder) {
    if (value.empty()) return value;
    std::wstring path = value;
    DWORD needed = ::ExpandEnvironmentStringsW(value.c_str(), nullptr, 0);
    if (needed > 0) {
        std::vector<wchar_t> expanded(needed);
        if (::ExpandEnvironmentStringsW(value.c_str(), expanded.data(), needed) > 0) path = expanded.data();
    }
    const bool absolute = (path.size() >= 2 && path[1] == L':') || (path.size() >= 1 && (path[0] == L'\\' || path[0] == L'/'));
    return absolute ? path : base_folder + L"\\" + path;
}

void OpenLog(const std::wstring& path) {
    const bool allowed = !path.empty() && IsAllowedLogPath(path);
    g_log.Open(path, allowed);
    if (!allowed || g_log.IsOpen()) return;
    const DWORD error = g_log.OpenError();
    const std::wstring folder = UserLogFolder();
    if (folder.empty()) return;
    const std::wstring fallback = folder + L"\\" + path.substr(path.find_last_of(L"\\/") + 1);
    g_log.Open(fallback, IsAllowedLogPath(fallback));
    Log(L"log: %ls cannot be written by this user (error %lu): the log is kept here instead", path.c_str(), error);
}

std::wstring LogPath() { return g_log.Path(); }

void Log(const wchar_t* format, ...) {
    if (!g_log.IsOpen()) return;
    va_list args;
    va_start(args, format);
    std::wstring text = fw::FormatV(format, args);
    va_end(args);
    for (auto& c : text)
        if (c == L'\r' || c == L'\n') c = L' ';
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    const std::wstring line = fw::Format(L"%04u-%02u-%02u %02u:%02u:%02u.%03u [%lu] ", now.wYear, now.wMonth, now.wDay,
                                         now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                                         ::GetCurrentThreadId()) +
                              text + L"\r\n";
    g_log.Write(fw::Utf8FromWide(line));
}
