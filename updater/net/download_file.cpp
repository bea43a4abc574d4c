#include "updater/net/download_file.h"

#include <windows.h>
#include <mmsystem.h>
#include <wininet.h>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <utility>
#include <vector>
#include "framework/file.h"
#include "framework/text.h"
#include "updater/net/internet_handle.h"

namespace {

constexpr DWORD kChunkSize = 16384;

// Reload from the server, never fill the local cache, and send a no-cache
// pragma to proxies: a file changed on the server is never served stale.
constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;
static_assert(kRequestFlags == 0x84000100, "request flags changed");

const wchar_t kExtraHeaders[] = L"Accept: */*\r\n\r\n";

DWORD AccessType() {
    DWORD flags = 0;
    // Only the proxy bit matters: with a proxy the system's settings are used
    // as they stand, without one the automatic proxy discovery is skipped.
    ::InternetGetConnectedState(&flags, 0);
    return (flags & INTERNET_CONNECTION_PROXY) ? INTERNET_OPEN_TYPE_PRECONFIG
                                               : INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY;
}

// 0 when the server sent no status line (Wine reports a connection closed
// before it that way).
DWORD StatusCode(HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!::HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
        return 0;
    return status;
}

// False when the server declared no length (the body ends with the connection).
bool DeclaredLength(HINTERNET request, uint64_t& length) {
    wchar_t text[32] = {};
    DWORD size = sizeof text;
    if (!::HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) return false;
    wchar_t* end = nullptr;
    length = std::wcstoull(text, &end, 10);
    return end != text;
}

// The body grows in a file beside the target and replaces the target only
// when it is complete, so a failed transfer never leaves a truncated file
// where a good one stood. The file is removed unless it was put in place.
class CBesideFile {
public:
    // The thread id keeps concurrent downloads apart even for one target.
    explicit CBesideFile(const std::wstring& target)
        : path_(target + fw::Format(L".~dl%lx", ::GetCurrentThreadId())) {}
    CBesideFile(const CBesideFile&) = delete;
    CBesideFile& operator=(const CBesideFile&) = delete;
    ~CBesideFile() {
        file_.Close();
        if (created_) ::DeleteFileW(path_.c_str());
    }

    bool Create() { return created_ = file_.TryOpen(path_, fw::CFile::Mode::kCreate); }
    bool Write(const void* data, size_t count) {
        try {
            file_.Write(data, count);
            return true;
        } catch (const fw::CFileError&) {
            return false;
        }
    }

    bool MoveTo(const std::wstring& target) {
        file_.Close();
        if (!::MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return false;
        created_ = false;
        return true;
    }

private:
    std::wstring path_;
    fw::CFile file_;
    bool created_ = false;
};

}  // namespace

int DownloadFile(std::wstring url, std::wstring local_path) {
    const DWORD access_type = AccessType();
    char agent[64];
    std::snprintf(agent, sizeof agent, "Agent%ld", static_cast<long>(::timeGetTime()));

    CInternetHandle session(::InternetOpenA(agent, access_type, nullptr, nullptr, 0));
    if (!session) return -1;
    CInternetHandle request(::InternetOpenUrlW(session.Get(), url.c_str(), kExtraHeaders,
                                               static_cast<DWORD>(std::size(kExtraHeaders) - 1), kRequestFlags, 0));
    if (!request) return -1;

    // An error page is not the file that was asked for.
    const DWORD status = StatusCode(request.Get());
    if (status < 200 || status > 299) return -1;
    uint64_t declared = 0;
    const bool has_length = DeclaredLength(request.Get(), declared);

    CBesideFile part(local_path);
    if (!part.Create()) return -1;
    std::vector<char> chunk(kChunkSize);
    uint64_t received = 0;
    for (;;) {
        DWORD got = 0;
        if (!::InternetReadFile(request.Get(), chunk.data(), kChunkSize, &got)) return -1;
        if (got == 0) break;
        // A write that fails (disk full) fails the transfer; the partial
        // body goes with the beside file.
        if (!part.Write(chunk.data(), got)) return -1;
        received += got;
    }
    // Wine's WinINet ends the reads successfully when the connection drops
    // part-way, so a body is whole only when it has the declared length.
    if (has_length && received != declared) return -1;
    return part.MoveTo(local_path) ? 0 : -1;
}
