#include "updater/net/transfer_lane.h"

#include <algorithm>
#include <utility>
#include "framework/lock.h"
#include "framework/thread.h"
#include "updater/net/internet_handle.h"

namespace {

// How often a watched transfer looks whether the window closes.
const DWORD kStopCheckMillis = 100;
// An idle lane thread ends at once; one that does not is left to itself.
const DWORD kLaneEndMillis = 2000;

// The calling thread's lane, in a slot of the system's own: the shipped
// build's thread model has no thread_local of its own that XP runs.
const DWORD g_lane_slot = ::TlsAlloc();

UINT LaneThread(void* param);

}  // namespace

// What the lane and its thread share; the thread holds it until it ends, so
// a lane that gave up on it may go first.
class CLaneRunner {
public:
    bool Start(const std::shared_ptr<CLaneRunner>& self) {
        if (!wake_ || !done_) return false;
        auto* param = new std::shared_ptr<CLaneRunner>(self);
        if (thread_.Start(LaneThread, param)) return true;
        delete param;
        return false;
    }
    void Post(std::shared_ptr<CTransfer> transfer) {
        {
            fw::CLockGuard<fw::CCriticalSection> lock(lock_);
            work_ = std::move(transfer);
        }
        ::SetEvent(wake_.Get());
    }
    // The thread ends after the transfer it runs, if any.
    void Quit() {
        {
            fw::CLockGuard<fw::CCriticalSection> lock(lock_);
            quit_ = true;
        }
        ::SetEvent(wake_.Get());
    }
    DWORD WaitForEnd(DWORD millis) const { return thread_.Wait(millis); }
    // Set each time the thread is done with a transfer.
    HANDLE Done() const { return done_.Get(); }

    void Serve() {
        CInternetHandle session;
        DWORD session_limit = 0;
        for (;;) {
            ::WaitForSingleObject(wake_.Get(), INFINITE);
            std::shared_ptr<CTransfer> work;
            bool quit = false;
            {
                fw::CLockGuard<fw::CCriticalSection> lock(lock_);
                work = std::move(work_);
                quit = quit_;
            }
            if (work) {
                // The connection state is asked once per session: it only
                // chooses the session's access type.
                if (!session) session.Reset(OpenTransferSession());
                if (session && work->LimitMillis() != session_limit) {
                    session_limit = work->LimitMillis();
                    SetLibraryTimeouts(session.Get(), session_limit);
                }
                work->result = session ? work->Run(session.Get()) : work->Fail(L"no Internet handle");
                ::SetEvent(done_.Get());
            }
            if (quit) return;
        }
    }

private:
    fw::CHandle wake_{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    fw::CHandle done_{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    fw::CCriticalSection lock_;
    std::shared_ptr<CTransfer> work_;
    bool quit_ = false;
    fw::CWorkerThread thread_;
};

namespace {

UINT LaneThread(void* param) {
    std::unique_ptr<std::shared_ptr<CLaneRunner>> owner(static_cast<std::shared_ptr<CLaneRunner>*>(param));
    (*owner)->Serve();
    return 0;
}

}  // namespace

CTransferLane::CTransferLane() : previous_(Current()) { ::TlsSetValue(g_lane_slot, this); }

CTransferLane::~CTransferLane() {
    ::TlsSetValue(g_lane_slot, previous_);
    if (!runner_) return;
    runner_->Quit();
    runner_->WaitForEnd(kLaneEndMillis);
}

CTransferLane* CTransferLane::Current() { return static_cast<CTransferLane*>(::TlsGetValue(g_lane_slot)); }

int CTransferLane::Run(const std::shared_ptr<CTransfer>& transfer) {
    const DWORD started = ::GetTickCount();
    if (!runner_) {
        auto runner = std::make_shared<CLaneRunner>();
        if (!runner->Start(runner)) {
            transfer->LogOutcome(-1, started, L"no thread for the transfer");
            return -1;
        }
        runner_ = std::move(runner);
    }
    runner_->Post(transfer);
    // Past about 24 days the millisecond counts would no longer compare.
    const DWORD limit = transfer->LimitMillis() != 0 ? std::min<DWORD>(transfer->LimitMillis(), 0x7FFFFFFF) : INFINITE;
    for (;;) {
        const DWORD silent = transfer->SilentFor();
        const bool stopped = TransfersStopped();
        if ((limit != INFINITE && silent >= limit) || stopped) {
            if (transfer->Claim(CTransfer::kGivenUp)) {
                runner_->Quit();
                runner_.reset();
                transfer->LogOutcome(-1, started,
                                     stopped ? L"stopped, the window closes" : L"given up after the time-out without data",
                                     true);
                return -1;
            }
            // The file is being put in place: that takes a moment only.
            ::WaitForSingleObject(runner_->Done(), INFINITE);
            break;
        }
        // In slices, so that a window that closes is not kept waiting.
        const DWORD slice = limit == INFINITE ? kStopCheckMillis : std::min<DWORD>(limit - silent, kStopCheckMillis);
        if (::WaitForSingleObject(runner_->Done(), slice) == WAIT_OBJECT_0) break;
    }
    transfer->LogOutcome(transfer->result, started, transfer->failure);
    return transfer->result;
}
