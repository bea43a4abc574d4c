#include "tools/publish/update_routes.h"

#include "core/package_names.h"

namespace publish {

std::wstring WithoutFirstFolder(const std::wstring& path) {
    const size_t slash = path.find(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring FileNameOf(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring FolderOf(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
    return folder.empty() ? name : folder + L"\\" + name;
}

CRoute RouteOf(const std::wstring& entry_path, bool suite_missing, bool package_mode) {
    const std::wstring relative = suite_missing ? WithoutFirstFolder(entry_path) : entry_path;
    CRoute route;
    route.package = package_mode;
    if (!package_mode) {
        route.url_path = core::RemoveZipSuffix(core::ReplaceBrivantaAllWithBrivanta(entry_path));
        route.local_path = core::RemoveZipSuffix(relative);
        return route;
    }
    // An installed suite's lists name plain files, so the updater appends
    // ".zip" itself; the package list of a new installation names the
    // packages, ".zip" included.
    const std::wstring appended = suite_missing ? L"" : L".zip";
    route.url_path = core::ReplaceBrivantaWithBrivantaAll(entry_path) + appended;
    route.local_path = relative + appended;
    route.unpack_folder = FolderOf(route.local_path);
    return route;
}

}  // namespace publish
