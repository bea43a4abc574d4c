#include "updater/system/temp_folders.h"

#include <windows.h>
#include "framework/file.h"
#include "updater/lists/file_system.h"
#include "updater/system/folder_removal.h"
#include "updater/system/suite_location.h"

namespace {

const int kTreeKind = 2;
// The registered value names "...\program\zentor.exe": cut at its first dot,
// it loses as many characters again as "\zentor" has, leaving the Program
// folder (with a quoted value's opening quote in front).
const size_t kExecutableStem = 7;

// The folder that holds every kind's folder, below the base.
const wchar_t kTempFolder[] = L"\\med3_temp";

const wchar_t* Suffix(int kind) {
    switch (kind) {
        case 1: return L"\\med3_temp\\tempfile\\";
        case 2: return L"\\med3_temp\\others\\";
        case 3: return L"\\med3_temp\\zip\\";
        case 4: return L"\\med3_temp\\tempfile2\\";
        case 5: return L"\\med3_temp\\tempOpened\\";
        case 6: return L"\\med3_temp\\tempSaved\\";
        case 7: return L"\\med3_temp\\tempInserted\\";
        case 8: return L"\\med3_temp\\tempImage\\";
        default: return L"";
    }
}

// The value cut at its first dot and by the executable's stem before it;
// empty without a dot.
std::wstring CutAtFirstDot(const std::wstring& value) {
    size_t dot = value.find(L'.');
    if (dot == std::wstring::npos || dot < kExecutableStem) return std::wstring();
    return value.substr(0, dot - kExecutableStem);
}

std::wstring TempBase() {
    const std::wstring unregistered = L"c:\\";
    std::wstring value;
    if (!ReadServerCommandLine(ServerKey::kNative, value) && !ReadServerCommandLine(ServerKey::kWow6432Node, value))
        return unregistered;
    std::wstring base = CutAtFirstDot(value);
    if (base.empty()) {
        std::wstring node_value;
        if (!ReadServerCommandLine(ServerKey::kWow6432Node, node_value)) return unregistered;
        base = CutAtFirstDot(node_value);
    }
    size_t quote = base.find(L'"');
    if (quote != std::wstring::npos) base.erase(0, quote + 1);
    return base;
}

std::wstring KindFolder(const std::wstring& base, int kind) {
    const std::wstring path = base + Suffix(kind);
    if (!fw::PathExists(path)) CreateFolderPath(path);
    return path;
}

}  // namespace

std::wstring TempFolderPath(int kind) { return KindFolder(TempBase(), kind); }

int CleanTempFolder(int kind) {
    // With "med3_temp" itself a link every kind's folder lies in the link's
    // target, which is none of the suite's business: nothing is made or
    // cleaned there.
    const std::wstring base = TempBase();
    if (fw::IsLink(base + kTempFolder)) return 0;
    const std::wstring path = KindFolder(base, kind);
    if (::GetFileAttributesW(path.c_str()) != FILE_ATTRIBUTE_DIRECTORY ||
        path.find(L"med3_temp") == std::wstring::npos || IsInUpdaterFolder(path))
        return 0;
    if (kind == kTreeKind) return RemoveTempTree(path);
    fw::CFileFind find;
    for (bool more = find.FindFile(path + L"*"); more; more = find.FindNextFile())
        if (!find.IsDirectory()) ::DeleteFileW((path + find.FileName()).c_str());
    return 1;
}

int RemoveTempTree(const std::wstring& path) {
    // A link is removed as a link; its target is none of the suite's business.
    const std::wstring folder = path.substr(0, path.size() - 1);
    if (IsInUpdaterFolder(folder)) return 1;
    if (fw::IsLink(folder)) {
        ::RemoveDirectoryW(folder.c_str());
        return 1;
    }
    fw::CFileFind find;
    // "." and ".." by name rather than by position: not every file system
    // lists them first.
    for (bool more = find.FindFile(path + L"*.*"); more; more = find.FindNextFile()) {
        if (find.IsDots()) continue;
        if (find.IsDirectory())
            RemoveTempTree(path + find.FileName() + L"\\");
        else
            ::DeleteFileW((path + find.FileName()).c_str());
    }
    find.Close();
    ::RemoveDirectoryW(path.c_str());
    return 1;
}
