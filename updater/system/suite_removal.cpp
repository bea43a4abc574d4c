/*
 * Removes earlier installations of the suite: the portable one by deleting its class registration
 * and, when the guard allows, its root folder; the installer-based one by running the Windows
 * Installer's uninstall on the product code found in the list of installed programs. Both end the
 * suite's processes, write their texts to rows 3 and 4 of the status list, and set suite_missing
 * once they have acted.
 */
#include "updater/system/suite_removal.h"

#include <windows.h>
#include <vector>
#include "framework/handle.h"
#include "updater/system/child_process.h"
#include "updater/system/folder_removal.h"
#include "updater/system/process_control.h"
#include "updater/system/registry_view.h"
#include "updater/system/suite_location.h"
#include "updater/system/suite_root_guard.h"
#include "updater/system/windows_version.h"

namespace {

// Matched as a substring of each entry's DisplayName, so any entry whose name merely contains it
// counts as the suite.
const wchar_t kProductName[] = L"Solvane Office 医疗版";
const size_t kMaxKeyName = 260;
// A byte count: the display-name buffer holds 512 wide characters plus one more element that
// always stays zero.
const DWORD kDisplayNameBytes = 1024;
// The installer may run for minutes; each wait lasts this long before the
// next one, and messages are dispatched in between.
const DWORD kInstallerSlice = 25000;
// Rows of the status list counted from 1; SetRowText turns row 3 into list item 2.
const int kStatusRow = 3;
const int kDetailRow = 4;

// Depth first, with RegDeleteKeyW only: the recursive delete of later
// systems is missing on Windows XP. A key that cannot be opened or deleted
// is passed over.
void DeleteKeyTree(HKEY parent, const wchar_t* name) {
    fw::CRegKey key;
    if (key.Open(parent, name, KEY_ALL_ACCESS) == ERROR_SUCCESS) {
        std::vector<std::wstring> children;
        wchar_t child[kMaxKeyName] = {};
        DWORD length = kMaxKeyName;
        // Names are gathered first and deleted afterwards, because deleting during enumeration
        // would shift the indexes and skip keys; the length is reset each step since the call
        // overwrites it with the name's length.
        for (DWORD index = 0;
             ::RegEnumKeyExW(key.Get(), index, child, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
             ++index, length = kMaxKeyName)
            children.push_back(child);
        // RegDeleteKeyW deletes only a key without subkeys, so the children go first.
        for (const std::wstring& c : children) DeleteKeyTree(key.Get(), c.c_str());
        key.Close();
    }
    ::RegDeleteKeyW(parent, name);
}

// "DisplayName" of one entry; empty when missing, not a string, not
// terminated within the buffer, or longer than it.
std::wstring ReadDisplayName(HKEY entry) {
    wchar_t buffer[kDisplayNameBytes / sizeof(wchar_t) + 1] = {};
    DWORD type = 0;
    DWORD size = kDisplayNameBytes;
    // A value longer than 1024 bytes fails here with more data and yields empty.
    if (::RegQueryValueExW(entry, L"DisplayName", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
        ERROR_SUCCESS)
        return std::wstring();
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::wstring();
    const size_t stored = size / sizeof(wchar_t);
    size_t length = 0;
    while (length < stored && buffer[length] != L'\0') ++length;
    // Exactly 512 characters with no terminator fill the buffer and count as cut off (stored 512,
    // length 512, empty result); 511 characters without a terminator still pass, ended by the
    // extra zero element.
    if (length == stored && stored == kDisplayNameBytes / sizeof(wchar_t)) return std::wstring();
    return std::wstring(buffer, length);
}

}  // namespace

void DeleteSuiteClassKey(bool windows_64bit) {
    const wchar_t* folder = SuiteClassFolder(windows_64bit);
    fw::CRegKey classes;
    // A class folder that cannot be opened ends the deletion silently; the flag from
    // ClassRegistrationView picks the registry view that folder lives in.
    if (classes.Open(HKEY_CLASSES_ROOT, folder, KEY_ALL_ACCESS | ClassRegistrationView(folder)) != ERROR_SUCCESS)
        return;
    DeleteKeyTree(classes.Get(), kSuiteClassId);
}

bool RemovePortableVersion(CUpdateState& state, CProgressDisplay& display) {
    KillSuiteProcesses();
    std::wstring suite_executable;
    // The executable is looked up before the class key is deleted below, since the lookup goes
    // through that registration and SuiteRootToRemove needs the path.
    if (!FindSuiteExecutable(suite_executable)) return false;
    display.SetRowText(DisplayList::kStatus, kStatusRow, L"正在卸载以前安装旧的绿色版本...");
    display.SetRowText(DisplayList::kStatus, kDetailRow, L"大概需要10-25秒,请稍候");
    DeleteSuiteClassKey(IsWindows64Bit());
    const std::wstring root = SuiteRootToRemove(suite_executable);
    // An empty root, refused by the guard, skips the folder removal but the call still reports
    // success.
    if (!root.empty()) RemoveFolderTree(root);
    display.SetRowText(DisplayList::kStatus, kDetailRow, L"卸载成功!");
    state.suite_missing = 1;
    return true;
}

bool RemoveFullVersion(CUpdateState& state, CProgressDisplay& display) {
    // The texts appear before the product code is looked up, so they stay on screen even when
    // false is returned.
    display.SetRowText(DisplayList::kStatus, kStatusRow, L"正在卸载以前安装旧的完整版本...");
    display.SetRowText(DisplayList::kStatus, kDetailRow, L"大概需要10-25秒,请稍候");
    KillSuiteProcesses();
    const std::wstring product_code = FindSuiteProductCode();
    if (product_code.empty()) return false;
    // The product code is the subkey's name; a subkey named {ABC} gives "...\msiexec.exe" /x {ABC}
    // /quiet /norestart. The installer's outcome is not checked, so suite_missing is set either
    // way.
    RunDispatching(L"\"" + SystemProgramPath(L"msiexec.exe") + L"\" /x " + product_code + L" /quiet /norestart", ChildWindow::kNoConsole,
                   kInstallerSlice);
    display.SetRowText(DisplayList::kStatus, kDetailRow, L"卸载以前的旧版本成功!");
    state.suite_missing = 1;
    return true;
}

std::wstring FindSuiteProductCode() { return FindSuiteProductCode(IsWindows64Bit()); }

std::wstring FindSuiteProductCode(bool windows_64bit) {
    const std::wstring list_key = UninstallListKey(windows_64bit);
    const REGSAM view = MachineSoftwareView(list_key.c_str());
    fw::CRegKey list;
    // The list is opened in the registry view MachineSoftwareView gives for its path; each entry
    // is then opened read-only in that same view.
    if (list.Open(HKEY_LOCAL_MACHINE, list_key.c_str(), KEY_ALL_ACCESS | view) != ERROR_SUCCESS)
        return std::wstring();
    DWORD count = 0;
    if (::RegQueryInfoKeyW(list.Get(), nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return std::wstring();
    // Indexes run up to the subkey count read once; an entry that cannot be opened is skipped, and
    // the first matching name is returned.
    for (DWORD index = 0; index < count; ++index) {
        wchar_t name[kMaxKeyName] = {};
        DWORD length = kMaxKeyName;
        if (::RegEnumKeyExW(list.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            name[0] = L'\0';
        const std::wstring entry_key = list_key + L"\\" + name;
        fw::CRegKey entry;
        if (entry.Open(HKEY_LOCAL_MACHINE, entry_key.c_str(), KEY_READ | view) != ERROR_SUCCESS) continue;
        if (ReadDisplayName(entry.Get()).find(kProductName) != std::wstring::npos) return name;
    }
    return std::wstring();
}
