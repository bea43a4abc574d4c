// The way a thread of the updater talks to the update server: one Internet
// session, kept on a thread of its own that runs the caller's transfers one
// after the other. HTTP keep-alive then carries a worker's files over one
// connection, and the caller can give up a transfer gone silent without
// waiting for the library: Wine's WinINet honours none of the time-out
// options, and closing a handle from another thread does not end a call
// blocked on it (both measured).
#pragma once
#include <memory>
#include "updater/net/transfer.h"

class CLaneRunner;

class CTransferLane {
public:
    // Becomes the calling thread's lane until it goes: DownloadFile of this
    // thread runs its transfers here.
    CTransferLane();
    CTransferLane(const CTransferLane&) = delete;
    CTransferLane& operator=(const CTransferLane&) = delete;
    ~CTransferLane();

    // Runs the transfer and watches it: given up (-1) when it has been
    // silent for its limit, or once the window closes. The lane's thread and
    // session then stay with the given-up transfer until the library lets
    // it go, and the next transfer starts a new pair.
    int Run(const std::shared_ptr<CTransfer>& transfer);

    // The calling thread's lane; null when it has none.
    static CTransferLane* Current();

private:
    std::shared_ptr<CLaneRunner> runner_;
    CTransferLane* previous_;
};
