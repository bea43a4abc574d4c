#include "updater/net/download_file.h"

#include <windows.h>
#include <mmsystem.h>
#include <wininet.h>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include "framework/file.h"
#include "framework/text.h"
#include "framework/thread.h"
#include "updater/app/log.h"
#include "updater/net/internet_handle.h"

namespace {

constexpr DWORD kChunkSize = 16384;

// Reload from the server, never fill the local cache, and send a no-cache
// pragma to proxies: a file changed on the server is never served stale.
constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;
static_assert(kRequestFlags == 0x84000100, "request flags changed");

const wchar_t kExtraHeaders[] = L"Accept: */*\r\n\r\n";

std::atomic<int> g_transfer_timeout{kDefaultTransferTimeout};

DWORD AccessType() {
    DWORD flags = 0;
    // Only the proxy bit matters: with a proxy the system's settings are used
    // as they stand, without one the automatic proxy discovery is skipped.
    ::InternetGetConnectedState(&flags, 0);
    return (flags & INTERNET_CONNECTION_PROXY) ? INTERNET_OPEN_TYPE_PRECONFIG
                                               : INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY;
}

// Windows' WinINet ends a silent connect or receive by these options, so a
// transfer given up by the watchdog below does not linger there. Wine's
// accepts them and ignores them.
void SetLibraryTimeouts(HINTERNET session, DWORD limit_ms) {
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                         INTERNET_OPTION_DATA_RECEIVE_TIMEOUT})
        ::InternetSetOptionW(session, option, &limit_ms, sizeof limit_ms);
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

// One transfer, shared by the thread that runs it and the caller that
// watches it. The transfer may be given up while its thread is still blocked
// in the library; the thread then ends on its own and never touches the
// target.
class CTransfer {
public:
    enum State { kRunning, kPlacing, kGivenUp };

    CTransfer(std::wstring url, std::wstring local_path, DWORD limit_ms, std::optional<core::ListedFile> listed)
        : url_(std::move(url)), local_path_(std::move(local_path)), limit_ms_(limit_ms), listed_(std::move(listed)) {}

    int Run();
    void SignOfLife() { last_sign_ = ::GetTickCount(); }
    DWORD SilentFor() const { return ::GetTickCount() - last_sign_; }
    // Exactly one of the two wins: the thread placing the file, or the
    // caller giving up.
    bool Claim(State to) {
        int expected = kRunning;
        return state_.compare_exchange_strong(expected, to);
    }
    bool GivenUp() const { return state_ == kGivenUp; }
    // One log line for the request: address, status, bytes, time, outcome.
    void LogOutcome(int result, DWORD started, const std::wstring& why) const {
        Log(L"request %ls: status %lu, %llu bytes, %lu ms: %ls%ls", url_.c_str(), status_.load(),
            received_.load(), ::GetTickCount() - started, result == 0 ? L"complete" : L"failed, ", why.c_str());
    }

    fw::CHandle done{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    int result = -1;
    std::wstring failure;  // why Run failed; read once done is set

private:
    std::wstring url_;
    std::wstring local_path_;
    DWORD limit_ms_;
    std::optional<core::ListedFile> listed_;
    std::atomic<DWORD> last_sign_{::GetTickCount()};
    std::atomic<int> state_{kRunning};
    std::atomic<DWORD> status_{0};
    std::atomic<uint64_t> received_{0};

    int Fail(std::wstring why) {
        failure = std::move(why);
        return -1;
    }
};

// How often a watched transfer looks whether the window closes.
const DWORD kStopCheckMillis = 100;

// Set once the window has decided to close: no transfer goes on, and none
// puts a file in place after that.
std::atomic<bool> g_transfers_stopped{false};

int CTransfer::Run() {
    const DWORD access_type = AccessType();
    char agent[64];
    std::snprintf(agent, sizeof agent, "Agent%ld", static_cast<long>(::timeGetTime()));

    CInternetHandle session(::InternetOpenA(agent, access_type, nullptr, nullptr, 0));
    if (!session) return Fail(L"no Internet handle");
    if (limit_ms_ != 0) SetLibraryTimeouts(session.Get(), limit_ms_);
    CInternetHandle request(::InternetOpenUrlW(session.Get(), url_.c_str(), kExtraHeaders,
                                               static_cast<DWORD>(std::size(kExtraHeaders) - 1), kRequestFlags, 0));
    if (!request) return Fail(L"no connection");
    if (GivenUp()) return -1;
    SignOfLife();

    // An error page is not the file that was asked for.
    const DWORD status = StatusCode(request.Get());
    status_ = status;
    if (status == 0) return Fail(L"no answer");
    if (status < 200 || status > 299) return Fail(L"error status");
    uint64_t declared = 0;
    const bool has_length = DeclaredLength(request.Get(), declared);

    CBesideFile part(local_path_);
    if (!part.Create()) return Fail(L"the local file cannot be created");
    std::vector<char> chunk(kChunkSize);
    uint64_t received = 0;
    // The digest grows with the writes: the file is never read again.
    std::optional<core::CFileProof> proof;
    if (listed_) proof.emplace(*listed_);
    for (;;) {
        DWORD got = 0;
        if (!::InternetReadFile(request.Get(), chunk.data(), kChunkSize, &got)) return Fail(L"read failed");
        if (GivenUp()) return -1;
        if (g_transfers_stopped) return Fail(L"stopped, the window closes");
        if (got == 0) break;
        SignOfLife();
        // A write that fails (disk full) fails the transfer; the partial
        // body goes with the beside file.
        if (!part.Write(chunk.data(), got)) return Fail(L"write failed");
        received += got;
        received_ = received;
        if (proof && !proof->Add(chunk.data(), got)) return Fail(L"not the listed file: " + proof->Mismatch());
    }
    // Wine's WinINet ends the reads successfully when the connection drops
    // part-way, so a body is whole only when it has the declared length.
    if (has_length && received != declared) return Fail(L"body shorter or longer than its declared length");
    if (proof && !proof->Finish()) return Fail(L"not the listed file: " + proof->Mismatch());
    if (g_transfers_stopped) return Fail(L"stopped, the window closes");
    if (!Claim(kPlacing)) return -1;
    return part.MoveTo(local_path_) ? 0 : Fail(L"the file cannot be put in place");
}

UINT TransferThread(void* param) {
    std::unique_ptr<std::shared_ptr<CTransfer>> owner(static_cast<std::shared_ptr<CTransfer>*>(param));
    CTransfer& transfer = **owner;
    transfer.result = transfer.Run();
    ::SetEvent(transfer.done.Get());
    return 0;
}

// Wine's WinINet honours none of the time-out options, and closing a handle
// from another thread does not end a blocked call there (both measured), so
// the transfer runs on a thread of its own that the caller watches: when
// nothing has arrived for the limit, the caller gives it up and returns.
// The given-up thread stays blocked until the server answers or closes, then
// removes its partial file and ends.
int WatchedTransfer(std::wstring url, std::wstring local_path, DWORD limit_ms,
                    std::optional<core::ListedFile> listed) {
    const DWORD started = ::GetTickCount();
    auto transfer = std::make_shared<CTransfer>(std::move(url), std::move(local_path), limit_ms, std::move(listed));
    fw::CWorkerThread thread;
    auto* param = new std::shared_ptr<CTransfer>(transfer);
    if (!transfer->done || !thread.Start(TransferThread, param)) {
        delete param;
        transfer->LogOutcome(-1, started, L"no thread for the transfer");
        return -1;
    }
    for (;;) {
        const DWORD silent = transfer->SilentFor();
        const bool stopped = g_transfers_stopped;
        if (silent >= limit_ms || stopped) {
            if (transfer->Claim(CTransfer::kGivenUp)) {
                transfer->LogOutcome(-1, started, stopped ? L"stopped, the window closes"
                                                          : L"given up after the time-out without data");
                return -1;
            }
            // The file is being put in place: that takes a moment only.
            ::WaitForSingleObject(transfer->done.Get(), INFINITE);
            break;
        }
        // In slices, so that a window that closes is not kept waiting.
        if (::WaitForSingleObject(transfer->done.Get(), std::min<DWORD>(limit_ms - silent, kStopCheckMillis)) ==
            WAIT_OBJECT_0)
            break;
    }
    transfer->LogOutcome(transfer->result, started, transfer->failure);
    return transfer->result;
}

int Transfer(std::wstring url, std::wstring local_path, int timeout_seconds, std::optional<core::ListedFile> listed) {
    if (timeout_seconds <= 0) {
        const DWORD started = ::GetTickCount();
        CTransfer transfer(std::move(url), std::move(local_path), 0, std::move(listed));
        const int result = transfer.Run();
        transfer.LogOutcome(result, started, transfer.failure);
        return result;
    }
    // Past about 24 days the millisecond counts would no longer compare.
    const DWORD limit_ms = timeout_seconds >= 2000000 ? 0x7FFFFFFF : static_cast<DWORD>(timeout_seconds) * 1000;
    return WatchedTransfer(std::move(url), std::move(local_path), limit_ms, std::move(listed));
}

}  // namespace

void SetTransferTimeout(int seconds) { g_transfer_timeout = seconds > 0 ? seconds : 0; }

int TransferTimeout() { return g_transfer_timeout; }

void StopTransfers() { g_transfers_stopped = true; }

int DownloadFile(std::wstring url, std::wstring local_path) {
    return Transfer(std::move(url), std::move(local_path), g_transfer_timeout, std::nullopt);
}

int DownloadFile(std::wstring url, std::wstring local_path, int timeout_seconds) {
    return Transfer(std::move(url), std::move(local_path), timeout_seconds, std::nullopt);
}

int DownloadFile(std::wstring url, std::wstring local_path, const core::ListedFile& listed) {
    return Transfer(std::move(url), std::move(local_path), g_transfer_timeout, listed);
}

int DownloadBounded(std::wstring url, std::wstring local_path, uint64_t limit) {
    core::ListedFile bound;
    bound.limit = limit;
    return DownloadFile(std::move(url), std::move(local_path), bound);
}
