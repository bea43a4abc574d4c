// Ending the run's workers when the window closes early: they are asked to
// stop, never ended by force (a thread ended inside the heap, WinINet or the
// loader's lock could leave the window's thread waiting for ever), and the
// window waits for them a bounded time.
#pragma once
#include <windows.h>

class CUpdateState;

// How long the window waits for its workers before it goes on regardless.
constexpr DWORD kWorkerStopMillis = 5000;

// Sets state.stop_requested and stops every transfer (StopTransfers), then
// waits until the download workers and the helper thread have ended, at most
// bound_ms, serving the messages they send to this thread meanwhile. True
// when all have ended. Workers look at the request between entries and
// between the chunks of a transfer, so no file is put in place once it is set.
bool StopWorkers(CUpdateState& state, DWORD bound_ms = kWorkerStopMillis);
