#include <windows.h>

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
    if (copy_result == 1) {
        VerifyUpdate();
        return;
    }
    // The server's version is not recorded, so the next run tries again;
    // a restore that could not finish is finished by the next start.
    Log(state_.placement.RestorePending()
            ? L"outcome: failed placement: restore incomplete, finished at the next start"
            : L"outcome: failed placement: the suite is the release it was");
    ::MessageBoxW(dialog_, kPlacingFailed, kCaptionNotice, MB_ICONERROR | MB_OK);
    EndRun();
}
