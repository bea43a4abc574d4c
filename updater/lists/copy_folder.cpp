#include <windows.h>

#include "core/paths.h"
#include "framework/file.h"
#include "framework/text.h"
#include "updater/app/log.h"
#include "updater/app/update_checker.h"
#include "updater/lists/placement.h"
#include "updater/system/process_control.h"

int CUpdateChecker::CopyFolder(const std::wstring& source, const std::wstring& destination) {
    // The parent exists; an existing folder is fine. A placement makes its
    // folders itself, so that it can take them away again.
    if (!placement) ::CreateDirectoryW(destination.c_str(), nullptr);

    int result = 1;
    fw::CFileFind find;
    for (bool more = find.FindFile(source + L"\\*.*"); more; more = find.FindNextFile()) {
        if (find.IsDots()) continue;
        const std::wstring name = find.FileName();
        const std::wstring source_path = source + L"\\" + name;
        const std::wstring destination_path = destination + L"\\" + name;
        if (find.IsDirectory()) {
            // A link would lead the copy to files the download never brought.
            if (placement && fw::IsLink(source_path)) {
                Log(L"folder not placed, it is a link: %ls", source_path.c_str());
                continue;
            }
            if (CopyFolder(source_path, destination_path) != 1) result = 2;
            if (placement && result != 1) return result;
            continue;
        }
        ++files_counter;
        // Progress is measured against the download list, so an unlisted
        // extra file takes it past 100 %; without a list there is no scale.
        if (display && files_total > 0) {
            display->SetRowText(DisplayList::kStatus, 4, fw::Format(L"更新文件完成 %d %%", files_counter * 100 / files_total));
            display->SetRowText(DisplayList::kTransfer, 1, fw::Format(L"%d", files_counter.load()));
            display->SetRowText(DisplayList::kTransfer, 2, fw::Format(L"%d", files_total - files_counter));
            display->SetBarPos(files_counter * 25 / files_total + 55);
        }
        // A running suite process may hold the target open.
        KillSuiteProcesses();
        if (placement) {
            if (!placement->Place(core::LowerAscii(source_path), destination_path)) return 2;
            continue;
        }
        // A file that cannot be replaced (held open by the suite, read-only)
        // is left as it is and the copy goes on; the result tells the caller
        // that the suite is not wholly up to date.
        if (::CopyFileW(core::LowerAscii(source_path).c_str(), destination_path.c_str(), FALSE)) {
            Log(L"file placed: %ls", destination_path.c_str());
        } else {
            Log(L"file not placed (error %lu): %ls", ::GetLastError(), destination_path.c_str());
            result = 2;
        }
    }
    return result;
}
