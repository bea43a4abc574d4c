#include "updater/system/runtime_install.h"

#include <string>
#include "framework/handle.h"
#include "updater/app/globals.h"
#include "updater/archive/extract_all.h"
#include "updater/lists/file_system.h"
#include "updater/system/child_process.h"
#include "updater/system/folder_removal.h"
#include "updater/system/registry_view.h"
#include "updater/system/resource_file.h"

namespace {

const wchar_t kMarkerKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{86CE1746-9EFF-3C9C-8755-81EA8903AC34}";
const int kRuntimePackage = 133;
// One wait of the installer; the wait itself has no limit.
const DWORD kInstallerSliceMillis = 25000;

std::wstring TempFolder() {
    wchar_t folder[MAX_PATH + 1] = {};
    DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    return length > 0 && length <= MAX_PATH ? folder : L"";
}

int Finish(int result) {
    g_runtime_done.store(1, std::memory_order_release);
    return result;
}

}  // namespace

bool IsRuntimeMissing() {
    fw::CRegKey marker;
    return marker.Open(HKEY_LOCAL_MACHINE, kMarkerKey, KEY_READ | MachineSoftwareView(kMarkerKey)) != ERROR_SUCCESS;
}

int InstallRuntimeFrom(HMODULE resources) {
    if (!IsRuntimeMissing()) return Finish(1);
    const std::wstring temp = TempFolder();
    const std::wstring package = temp + L"Kestrix_Runtime.zip";
    if (temp.empty() || !WriteResourceFile(resources, kRuntimePackage, L"Zip", package)) return Finish(0);

    // A temporary folder at a drive root has no room of its own.
    const std::wstring folder = temp.size() <= 3 ? L"c:\\E3F3D3G3_Kestrix\\" : temp + L"E3F3D3G3_Kestrix\\";
    CreateFolderPath(folder);
    if (ExtractAll(package, folder) != kArchiveOk) return Finish(0);
    ::DeleteFileW(package.c_str());

    // Quoted, so that a blank in the temporary path never makes the system
    // try a shorter program name first.
    RunDispatching(L"\"" + folder + L"\\install.exe\"" + L"  /q", ChildWindow::kNoConsole, kInstallerSliceMillis);

    RemoveFolderTree(folder.substr(0, folder.size() - 1));
    return Finish(1);
}

UINT InstallRuntime(void*) { return static_cast<UINT>(InstallRuntimeFrom(nullptr)); }
