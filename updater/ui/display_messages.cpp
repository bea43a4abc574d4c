#include "updater/ui/display_messages.h"

#include <algorithm>
#include "updater/ui/dialog_timers.h"

LRESULT CDisplayRequests::Run(HWND dialog, CDisplayRequest& request) {
    {
        fw::CLockGuard hold(lock_);
        queue_.push_back(&request);
    }
    ::SendMessageW(dialog, kMsgServeDisplayRequests, 0, 0);
    {
        fw::CLockGuard hold(lock_);
        const auto queued = std::find(queue_.begin(), queue_.end(), &request);
        // Never taken up: the window is gone, and nothing may reach the
        // request later.
        if (queued != queue_.end()) {
            queue_.erase(queued);
            return 0;
        }
    }
    // Taken up, perhaps on an earlier message whose box is still open.
    ::WaitForSingleObject(request.served.Get(), INFINITE);
    return request.answer;
}

void CDisplayRequests::Serve(HWND dialog) {
    for (;;) {
        CDisplayRequest* request = nullptr;
        {
            fw::CLockGuard hold(lock_);
            if (queue_.empty()) return;
            request = queue_.front();
            queue_.pop_front();
        }
        // The requesting thread waits until served is set; a box's modal loop
        // may serve later requests meanwhile.
        switch (request->kind) {
        case CDisplayRequest::Kind::kMessage:
            request->answer = ::MessageBoxW(dialog, request->text.c_str(), request->caption.c_str(), request->type);
            break;
        case CDisplayRequest::Kind::kEnableButton:
            request->answer = ::EnableWindow(::GetDlgItem(dialog, request->control_id), request->enable);
            break;
        case CDisplayRequest::Kind::kStartTimer:
            StartDialogTimer(dialog, request->timer_id, request->period_ms);
            request->answer = 1;
            break;
        }
        ::SetEvent(request->served.Get());
    }
}

bool HandleDisplayMessage(HWND dialog, UINT message, CDisplayRequests& requests) {
    if (message != kMsgServeDisplayRequests) return false;
    requests.Serve(dialog);
    return true;
}
