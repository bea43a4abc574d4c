#include <windows.h>

#include "updater/app/log.h"
#include "updater/driver/update_driver.h"
#include "updater/system/suite_location.h"
#include "updater/system/suite_removal.h"
#include "updater/system/windows_version.h"

void CUpdateDriver::RollBackInstallation(const wchar_t* first, const wchar_t* second) {
    std::wstring suite_executable;
    if (!FindSuiteExecutable(suite_executable)) return;
    SetDetail(first);
    DeleteSuiteClassKey(IsWindows64Bit());
    // Only what this run made: never what the folder held before, never the
    // updater's own folder.
    state_.new_install.RemoveWhatTheRunMade();
    Log(L"rollback: the new installation's files removed from %ls", state_.install_dir.c_str());
    SetDetail(second);
}

bool CUpdateDriver::RestorePreviousRelease() {
    SetDetail(L"正在恢复更新前的版本...");
    const bool whole = state_.placement.RollBack();
    SetDetail(whole ? L"已恢复更新前的版本!" : L"恢复未完成,下次启动时继续恢复!");
    return whole;
}
