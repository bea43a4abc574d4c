#include <windows.h>

#include "updater/driver/update_driver.h"
#include "updater/system/child_process.h"
#include "updater/system/suite_location.h"
#include "updater/system/suite_removal.h"
#include "updater/system/suite_root_guard.h"
#include "updater/system/windows_version.h"

namespace {

// Only how often the wait looks at the window messages, not a limit.
const DWORD kWaitSlice = 100;

}  // namespace

void CUpdateDriver::RollBackInstallation(const wchar_t* first, const wchar_t* second) {
    std::wstring suite_executable;
    if (!FindSuiteExecutable(suite_executable)) return;
    SetDetail(first);
    DeleteSuiteClassKey(IsWindows64Bit());
    // A registration that yields no removable suite root removes nothing.
    const std::wstring root = SuiteRootToRemove(suite_executable);
    if (!root.empty())
        RunDispatching(L"cmd /c rd \"" + root + L"\"  /s/q", ChildWindow::kNoConsole, kWaitSlice);
    SetDetail(second);
}
