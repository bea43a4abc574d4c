#include "updater/system/app_data_cleanup.h"

#include <windows.h>
#include <string>
#include "updater/system/folder_removal.h"

namespace {

const DWORD kBufferLength = 1024;
// Shorter values cannot name a real folder below a drive ("c:\x" at most).
const size_t kMinimumLength = 5;

}  // namespace

void CleanAppDataFolder() {
    wchar_t value[kBufferLength] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", value, kBufferLength);
    if (length <= kMinimumLength || length >= kBufferLength) return;
    RemoveFolderTree(std::wstring(value) + L"\\Brivanta\\med");
}
