#include "updater/lists/copy_thread.h"

#include "framework/file.h"
#include "framework/lock.h"
#include "updater/app/globals.h"
#include "updater/app/update_state.h"

namespace {

// The bytes of every file below folder (ending with a backslash).
unsigned long long TreeBytes(const std::wstring& folder) {
    unsigned long long bytes = 0;
    fw::CFileFind find;
    for (bool more = find.FindFile(folder + L"*.*"); more; more = find.FindNextFile()) {
        if (find.IsDots()) continue;
        bytes += find.IsDirectory() ? TreeBytes(folder + find.FileName() + L"\\") : find.Length();
    }
    return bytes;
}

void ShowDetail(CUpdateChecker& checker, const wchar_t* text) {
    if (checker.display) checker.display->SetRowText(DisplayList::kStatus, 4, text);
}

// The download placed as one transaction: either every file is in place
// (the verification then commits or rolls back) or the suite is as it was.
int PlaceDownload(CUpdateState& state) {
    CUpdateChecker& checker = state.checker;
    const std::wstring source = state.install_dir + L"brivanta\\";
    if (!state.placement.Begin(state.suite_root, TreeBytes(source))) {
        ShowDetail(checker, L"更新失败,未更新任何文件");
        return 2;
    }
    {
        fw::CLockGuard hold(state.proven_lock);
        state.placement.OnlyFrom(state.proven_files);
    }
    checker.placement = &state.placement;
    int result = 2;
    try {
        result = checker.CopyFolder(source, state.suite_root);
    } catch (...) {
        result = 2;
    }
    checker.placement = nullptr;
    if (result == 1) return 1;
    ShowDetail(checker, L"更新失败,正在恢复更新前的版本...");
    ShowDetail(checker, state.placement.RollBack() ? L"已恢复更新前的版本!" : L"恢复未完成,下次启动时继续恢复!");
    return 2;
}

}  // namespace

UINT CopyThread(void* param) {
    CUpdateState& state = *static_cast<CUpdateState*>(param);
    CUpdateChecker& checker = state.checker;
    int result = 2;
    try {
        checker.files_counter = 0;
        // Without the suite's folder the copy would land in the drive's root.
        if (!state.suite_root.empty()) {
            result = PlaceDownload(state);
            if (result == 1) ShowDetail(checker, L"");
        }
        checker.files_counter = 0;
    } catch (...) {
        result = 2;
    }
    g_copy_result.store(result == 1 ? 1 : 2, std::memory_order_release);
    return static_cast<UINT>(result);
}
