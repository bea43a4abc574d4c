#include <windows.h>

#include "core/paths.h"
#include "updater/app/update_checker.h"
#include "updater/lists/list_document.h"
#include "updater/system/suite_location.h"

std::wstring CUpdateChecker::BuildClientList() {
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);

    std::wstring suite_exe;
    if (!FindSuiteExecutable(suite_exe)) return std::wstring();
    // The executable sits in the suite's program folder; the scan starts one
    // level above it.
    const std::wstring root = core::CutAtLastBackslash(core::CutAtLastBackslash(core::LowerAscii(suite_exe)));
    // The temporary path already ends with a backslash; the doubled
    // separator is accepted by the file system.
    const std::wstring result = std::wstring(temp) + L"\\FileListClient_All.xml";

    client_root = CreateListElement(client_list_doc.Get(), L"FileList_KESTRIX");
    AppendListChild(client_list_doc.Get(), client_root.Get());
    files_counter = 0;
    ScanFolder(root);
    files_counter = 0;
    SaveListDocument(client_list_doc.Get(), result);
    return result;
}
