#include "updater/system/shortcuts.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>
#include "core/paths.h"
#include "framework/com.h"
#include "framework/file.h"

namespace {

const wchar_t kDescription[] = L"医疗版3.1快捷";
const wchar_t kLauncher[] = L"swiftboot.exe";
const size_t kTargetBuffer = 520;

// The user's start-up folder; empty when the shell cannot name it (or, unless
// create is set, when it does not exist).
std::wstring StartupFolder(bool create) {
    wchar_t path[MAX_PATH] = {};
    const int folder = CSIDL_STARTUP | (create ? CSIDL_FLAG_CREATE : 0);
    if (FAILED(::SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path))) return std::wstring();
    return path;
}

fw::CComRef<IShellLinkW> NewShellLink() {
    fw::CComRef<IShellLinkW> link;
    ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                       reinterpret_cast<void**>(link.Put()));
    return link;
}

// The text after the name's last dot, exactly as written.
std::wstring Extension(const std::wstring& name) {
    size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
}

void RemoveShortcutsIn(const std::wstring& folder) {
    fw::CFileFind find;
    for (bool more = find.FindFile(folder + L"\\*"); more; more = find.FindNextFile()) {
        if (find.IsDots()) continue;
        const std::wstring path = folder + L"\\" + find.FileName();
        std::wstring target;
        if (Extension(find.FileName()) == L"lnk" && ResolveLinkTarget(path, target) &&
            core::LowerAscii(target).find(kLauncher) != std::wstring::npos)
            ::DeleteFileW(path.c_str());
        // A linked folder's target lies outside the start-up folder (or
        // loops back into it): the walk never enters it.
        if (find.IsDirectory() && !fw::IsLink(path)) RemoveShortcutsIn(path);
    }
}

}  // namespace

int CreateStartupShortcut(const std::wstring& target, const std::wstring& name) {
    const std::wstring file_name = name.find(L".lnk") == std::wstring::npos ? name + L".lnk" : name;
    // Without a start-up folder the shortcut would land in the current
    // drive's root; a missing folder is created instead.
    const std::wstring folder = StartupFolder(true);
    if (!folder.empty()) CreateShellLink(target, folder + L"\\" + file_name, kDescription);
    return 1;
}

bool CreateShellLink(const std::wstring& target, const std::wstring& link_path, const std::wstring& description) {
    fw::CComApartment apartment;
    fw::CComRef<IShellLinkW> link = NewShellLink();
    if (!link) return false;
    link->SetPath(target.c_str());
    link->SetDescription(description.c_str());
    fw::CComRef<IPersistFile> file = link.Query<IPersistFile>(IID_IPersistFile);
    return file && SUCCEEDED(file->Save(link_path.c_str(), TRUE));
}

void RemoveSwiftbootShortcuts() {
    const std::wstring folder = StartupFolder(false);
    if (folder.empty()) return;
    fw::CComApartment apartment;
    RemoveShortcutsIn(folder);
}

bool ResolveLinkTarget(const std::wstring& link_path, std::wstring& target) {
    fw::CComApartment apartment;
    fw::CComRef<IShellLinkW> link = NewShellLink();
    if (!link) return false;
    fw::CComRef<IPersistFile> file = link.Query<IPersistFile>(IID_IPersistFile);
    if (!file || FAILED(file->Load(link_path.c_str(), STGM_READ))) return false;
    wchar_t path[kTargetBuffer] = {};
    if (FAILED(link->GetPath(path, static_cast<int>(kTargetBuffer), nullptr, 0))) return false;
    target = path;
    return true;
}
