#include <windows.h>

#include "framework/lock.h"
#include "framework/text.h"
#include "updater/app/log.h"
#include "updater/app/globals.h"
#include "updater/driver/update_driver.h"

namespace {

const wchar_t kCaptionNotice[] = L"提示";
const wchar_t kPlacingFailed[] =
    L"升级失败,可能是控件被占用了,\r\n\r\n在升级程序没有完成之前请不要登录His程序\r\n\r\n请退出His程序后再升级!";

}  // namespace

void CUpdateDriver::OnTimer(UINT_PTR timer_id) {
    switch (timer_id) {
    case kTimerComplete:
        Complete();
        break;
    case kTimerWaitPlacing:
        WaitForPlacing();
        break;
    case kTimerStart:
        StopTimer(kTimerStart);
        OnStartUpdate();
        break;
    case kTimerClock:
        ShowElapsedTime();
        break;
    default:
        break;
    }
}

void CUpdateDriver::ShowElapsedTime() {
    ++state_.elapsed_seconds;
    display_.SetRowText(DisplayList::kTime, 1,
                        fw::Format(L"%d:%d 分钟", state_.elapsed_seconds / 60, state_.elapsed_seconds % 60));
}

void CUpdateDriver::WaitForPlacing() {
    const int copy_result = g_copy_result.load(std::memory_order_acquire);
    if (copy_result == 0 || g_runtime_done.load(std::memory_order_acquire) != 1) return;
    StopTimer(kTimerWaitPlacing);
    // A file that was not copied, or a plain file that never arrived, leaves
    // the suite partly old: the server's version must not be recorded, so
    // the next run tries again.
    size_t unfetched = 0;
    {
        fw::CLockGuard hold(state_.unfetched_lock);
        unfetched = state_.unfetched_files.size();
    }
    if (copy_result == 1 && unfetched == 0) {
        VerifyUpdate();
        return;
    }
    // With a file not downloaded the copy placed nothing at all.
    Log(L"outcome: failed placement: %ls%lu file(s) not downloaded",
        copy_result != 1 && unfetched == 0 ? L"not every file copied, " : L"", static_cast<unsigned long>(unfetched));
    g_copy_result.store(2, std::memory_order_release);
    ::MessageBoxW(dialog_, kPlacingFailed, kCaptionNotice, MB_ICONERROR | MB_OK);
    EndRun();
}
