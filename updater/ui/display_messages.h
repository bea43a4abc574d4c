// How CControlDisplay asks the dialog's thread to act on the dialog: a
// worker thread may neither own a message box of the dialog's window nor
// start its timers. No pointer travels in a message (another program of the
// desktop can send the dialog any message): a request waits in a queue that
// the display owns, and the one private message only says "serve the
// queue", so a forged one finds nothing, or only requests of this program's
// own threads, to act on.
#pragma once
#include <windows.h>
#include <deque>
#include <string>
#include "framework/handle.h"
#include "framework/lock.h"

constexpr UINT kMsgServeDisplayRequests = WM_APP + 1;  // no parameters

struct CDisplayRequest {
    enum class Kind { kMessage, kEnableButton, kStartTimer };
    Kind kind = Kind::kMessage;
    std::wstring text;
    std::wstring caption;
    UINT type = 0;          // kMessage: the box's style
    int control_id = 0;     // kEnableButton
    bool enable = false;
    UINT timer_id = 0;      // kStartTimer
    UINT period_ms = 0;
    LRESULT answer = 0;     // kMessage: the button pressed
    // Set once the dialog's thread has acted on the request.
    fw::CHandle served{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

class CDisplayRequests {
public:
    // From any thread: queues the request and returns once the dialog's
    // thread has acted on it (its answer then set), or at once when the
    // dialog is gone (answer 0).
    LRESULT Run(HWND dialog, CDisplayRequest& request);
    // On the dialog's thread: acts on every queued request.
    void Serve(HWND dialog);

private:
    fw::CCriticalSection lock_;
    std::deque<CDisplayRequest*> queue_;
};

// Serves the queue on the private message; false for any other message.
bool HandleDisplayMessage(HWND dialog, UINT message, CDisplayRequests& requests);
