#include "updater/net/transfer.h"

#include <mmsystem.h>
#include <cstdio>
#include <cwchar>
#include <vector>
#include "core/resume_rules.h"
#include "crypto/sha256.h"
#include "framework/text.h"
#include "updater/app/log.h"
#include "updater/net/internet_handle.h"

namespace {

constexpr DWORD kChunkSize = 16384;

// Reload from the server, never fill the local cache, and send a no-cache
// pragma to proxies: a file changed on the server is never served stale.
constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;
static_assert(kRequestFlags == 0x84000100, "request flags changed");

// Five workers, the list retrieval and the window's own checks at once.
constexpr DWORD kMaxConnectionsPerServer = 8;

// Not among the status names of every WinINet header.
constexpr DWORD kRangeNotSatisfiable = 416;

std::atomic<bool> g_transfers_stopped{false};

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

// A header's value as sent; empty when absent or longer than any value
// this program uses.
std::string HeaderValue(HINTERNET request, DWORD query) {
    char text[512];
    DWORD size = sizeof text;
    if (!::HttpQueryInfoA(request, query, text, &size, nullptr)) return std::string();
    return std::string(text, size);
}

// The largest partial file that can still be continued.
uint64_t HeldBound(const std::optional<core::ListedFile>& listed) {
    if (listed && listed->length) return *listed->length;
    if (listed && listed->limit) return *listed->limit;
    return UINT64_MAX;
}

}  // namespace

CTransfer::CTransfer(TransferOrder order) : order_(std::move(order)) {}

void CTransfer::LogOutcome(int result, DWORD started, const std::wstring& why, bool given_up) const {
    const std::wstring continued =
        continued_at_ ? fw::Format(L", continued at byte %llu", continued_at_.load()) : std::wstring();
    Log(L"request %ls: status %lu, %llu bytes%ls, %lu ms: %ls%ls%ls", order_.url.c_str(), status_.load(),
        received_.load(), continued.c_str(), ::GetTickCount() - started, given_up ? L"" : dropped_.c_str(),
        result == 0 ? L"complete" : L"failed, ", result == 0 ? L"" : why.c_str());
}

int CTransfer::Run(HINTERNET session) {
    CGrowingFile file(order_.local_path, order_.partial_path);
    std::string validator;
    const uint64_t held = file.OpenToContinue(validator, HeldBound(order_.listed));
    bool start_over = false;
    const int result = Attempt(session, file, held, validator, start_over);
    if (!start_over || GivenUp() || g_transfers_stopped) return result;
    // Held bytes that cannot be continued go, and the whole file comes now.
    dropped_ = L"held bytes dropped (" + failure + L"), ";
    file.Discard();
    continued_at_ = 0;
    return Attempt(session, file, 0, std::string(), start_over);
}

int CTransfer::Attempt(HINTERNET session, CGrowingFile& file, uint64_t offset, const std::string& validator,
                       bool& start_over) {
    std::wstring headers = L"Accept: */*\r\n";
    if (offset != 0) headers += fw::WideFromUtf8(core::ResumeHeaders(offset, validator));
    headers += L"\r\n";
    CInternetHandle request(::InternetOpenUrlW(session, order_.url.c_str(), headers.c_str(),
                                               static_cast<DWORD>(headers.size()), kRequestFlags, 0));
    if (!request) return Fail(L"no connection");
    if (GivenUp()) return -1;
    SignOfLife();

    // An error page is not the file that was asked for.
    const DWORD status = StatusCode(request.Get());
    status_ = status;
    if (status == 0) return Fail(L"no answer");
    if (offset != 0 && status == kRangeNotSatisfiable) {
        start_over = true;
        return Fail(L"the server's file holds no such range");
    }
    if (status < 200 || status > 299) return Fail(L"error status");

    std::optional<core::CFileProof> proof;
    if (order_.listed) proof.emplace(*order_.listed, crypto::Sha256SinkFor(*order_.listed));
    if (status == HTTP_STATUS_PARTIAL_CONTENT) {
        // Only the rest of the file, from exactly the bytes held.
        if (offset == 0) return Fail(L"a part of the file that was not asked for");
        if (!core::ContinuedTotal(HeaderValue(request.Get(), HTTP_QUERY_CONTENT_RANGE), offset)) {
            start_over = true;
            return Fail(L"a part of the file that does not continue the bytes held");
        }
        if (proof && !file.FeedHeldBytes(*proof)) {
            start_over = true;
            return Fail(L"the bytes held cannot be read");
        }
        continued_at_ = offset;
    } else {
        // The server sent the whole file: its file changed, or it serves no ranges.
        offset = 0;
        const std::string next_validator = core::ResumeValidator(HeaderValue(request.Get(), HTTP_QUERY_ETAG),
                                                                 HeaderValue(request.Get(), HTTP_QUERY_LAST_MODIFIED));
        if (!file.StartWhole(next_validator)) return Fail(L"the local file cannot be created");
    }
    uint64_t declared = 0;
    const bool has_length = DeclaredLength(request.Get(), declared);

    std::vector<char> chunk(kChunkSize);
    uint64_t received = 0;
    for (;;) {
        DWORD got = 0;
        if (!::InternetReadFile(request.Get(), chunk.data(), kChunkSize, &got)) return Fail(L"read failed");
        if (GivenUp()) return -1;
        if (g_transfers_stopped) return Fail(L"stopped, the window closes");
        if (got == 0) break;
        SignOfLife();
        // A write that fails (disk full) fails the transfer and takes the
        // bytes so far with it: the disk is left as it was.
        if (!file.Write(chunk.data(), got)) {
            file.Discard();
            return Fail(L"write failed");
        }
        received += got;
        received_ = received;
        if (proof && !proof->Add(chunk.data(), got)) {
            file.Discard();
            start_over = offset != 0;
            return Fail(L"not the listed file: " + proof->Mismatch());
        }
    }
    // Wine's WinINet ends the reads successfully when the connection drops
    // part-way, so a body is whole only when it has the declared length.
    if (has_length && received != declared) return Fail(L"body shorter or longer than its declared length");
    if (proof && !proof->Finish()) {
        file.Discard();
        start_over = offset != 0;
        return Fail(L"not the listed file: " + proof->Mismatch());
    }
    if (g_transfers_stopped) return Fail(L"stopped, the window closes");
    if (!Claim(kPlacing)) return -1;
    return file.MoveTo(order_.local_path) ? 0 : Fail(L"the file cannot be put in place");
}

HINTERNET OpenTransferSession() {
    // WinINet of Internet Explorer 6 and 7 lets a process hold two connections
    // to one HTTP/1.1 server: the other workers would wait for one of them.
    DWORD connections = kMaxConnectionsPerServer;
    for (DWORD option : {INTERNET_OPTION_MAX_CONNS_PER_SERVER, INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER})
        ::InternetSetOptionW(nullptr, option, &connections, sizeof connections);
    DWORD flags = 0;
    // Only the proxy bit matters: with a proxy the system's settings are used
    // as they stand, without one the automatic proxy discovery is skipped.
    ::InternetGetConnectedState(&flags, 0);
    const DWORD access_type = (flags & INTERNET_CONNECTION_PROXY) ? INTERNET_OPEN_TYPE_PRECONFIG
                                                                  : INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY;
    char agent[64];
    std::snprintf(agent, sizeof agent, "Agent%ld", static_cast<long>(::timeGetTime()));
    return ::InternetOpenA(agent, access_type, nullptr, nullptr, 0);
}

// Windows' WinINet ends a silent connect or receive by these options, so a
// transfer given up by its watcher does not linger there. Wine's accepts
// them and ignores them.
void SetLibraryTimeouts(HINTERNET session, DWORD limit_ms) {
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                         INTERNET_OPTION_DATA_RECEIVE_TIMEOUT})
        ::InternetSetOptionW(session, option, &limit_ms, sizeof limit_ms);
}

void StopTransfers() { g_transfers_stopped = true; }

bool TransfersStopped() { return g_transfers_stopped; }
