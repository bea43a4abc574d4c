// One HTTP GET of the updater, run on an Internet session that a transfer
// lane keeps for many (updater/net/transfer_lane.h), watched by the thread
// that asked for it.
#pragma once
#include <windows.h>
#include <wininet.h>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include "core/file_proof.h"
#include "updater/net/growing_file.h"

struct TransferOrder {
    std::wstring url;         // used exactly as given, doubled slashes included
    std::wstring local_path;  // whose folder must exist
    // What the body must be: a bound, or a list entry's size and digests.
    std::optional<core::ListedFile> listed;
    // Where a list entry's transfer that breaks off keeps its bytes for the
    // next attempt (core/resume_rules.h); empty: nothing is kept.
    std::wstring partial_path;
    DWORD limit_ms = 0;  // silence after which the transfer is given up; 0: none
};

// One transfer, shared by the lane's thread that runs it and the caller that
// watches it. The transfer may be given up while its thread is still blocked
// in the library; the thread then ends it on its own and never touches the
// target.
class CTransfer {
public:
    enum State { kRunning, kPlacing, kGivenUp };

    explicit CTransfer(TransferOrder order);

    // On the lane's thread: 0 when the whole body is in place, -1 otherwise.
    int Run(HINTERNET session);
    DWORD LimitMillis() const { return order_.limit_ms; }
    DWORD SilentFor() const { return ::GetTickCount() - last_sign_; }
    // Exactly one of the two wins: the thread placing the file, or the
    // caller giving up.
    bool Claim(State to) {
        int expected = kRunning;
        return state_.compare_exchange_strong(expected, to);
    }
    // One log line for the request: address, status, bytes, time, outcome.
    // given_up: the lane's thread may still be running it, so only what it
    // shares safely is read.
    void LogOutcome(int result, DWORD started, const std::wstring& why, bool given_up = false) const;
    int Fail(std::wstring why) {
        failure = std::move(why);
        return -1;
    }

    int result = -1;
    std::wstring failure;  // why Run failed; read once the lane's thread is done with it

private:
    // One request: the held bytes continued from offset, or the whole body.
    // start_over is set when the held bytes turn out unusable.
    int Attempt(HINTERNET session, CGrowingFile& file, uint64_t offset, const std::string& validator,
                bool& start_over);
    bool GivenUp() const { return state_ == kGivenUp; }
    void SignOfLife() { last_sign_ = ::GetTickCount(); }

    TransferOrder order_;
    std::atomic<DWORD> last_sign_{::GetTickCount()};
    std::atomic<int> state_{kRunning};
    std::atomic<DWORD> status_{0};
    std::atomic<uint64_t> received_{0};
    std::atomic<uint64_t> continued_at_{0};
    std::wstring dropped_;  // why held bytes were not continued
};

// A session as every transfer of the updater opens it: the access type from
// the connection state, the agent text from the clock. Null when none opens.
HINTERNET OpenTransferSession();

// The limit, as the library's own time-out options of the session.
void SetLibraryTimeouts(HINTERNET session, DWORD limit_ms);

// Once the window has decided to close: every transfer running or started
// later fails (-1) at its next chunk, and none puts its file in place.
void StopTransfers();
bool TransfersStopped();
