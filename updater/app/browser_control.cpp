#include "updater/app/browser_control.h"

#include <windows.h>
#include <vector>
#include "framework/file.h"
#include "updater/app/globals.h"
#include "updater/system/child_process.h"

namespace {

// A library without a version resource predates versioned builds of the
// control but is registered all the same.
const int kUnversionedBuild = 3000;
const int kLastUnregisteredBuild = 2011;

}  // namespace

int ProductBuildField(const std::wstring& path) {
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return kUnversionedBuild;
    std::vector<BYTE> data(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT info_size = 0;
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, data.data()) ||
        !::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &info_size) || !info ||
        info_size < sizeof(VS_FIXEDFILEINFO))
        return kUnversionedBuild;
    return HIWORD(info->dwProductVersionLS);
}

void RegisterBrowserControl(const std::wstring& parent_folder) {
    std::wstring library = parent_folder + L"\\Tessaly.dll";
    if (!fw::PathExists(library)) return;
    if (ProductBuildField(library) <= kLastUnregisteredBuild) return;
    g_tessaly_registered = 1;
    RegisterLibrary(library);
    std::wstring library_x64 = parent_folder + L"\\Tessaly_X64.dll";
    if (fw::PathExists(library_x64)) RegisterLibrary(library_x64);
}
