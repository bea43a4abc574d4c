#include "tools/publish/publishable_names.h"

#include <cwchar>

#include "core/entry_name.h"

namespace publish {

namespace {

std::wstring FolderFault(const std::wstring& name) {
    if (name.empty()) return L"an empty folder or file name";
    if (name == L"." || name == L"..") return L"a \"" + name + L"\" step";
    if (name.back() == L'.' || name.back() == L' ')
        return L"a name ending in a dot or a blank (Windows drops it)";
    if (core::IsReservedDeviceName(name))
        return L"the reserved device name \"" + name + L"\" (Windows would open a device, not a file)";
    for (wchar_t c : name) {
        if (c < 0x20 || c == 0x7F) return L"a control character";
        // Not allowed in Windows file names.
        if (std::wstring(L"<>:\"/|?*").find(c) != std::wstring::npos)
            return std::wstring(L"the character '") + c + L"', which Windows does not allow in names";
        // The updater sends paths unescaped: '#' would end the path, '%'
        // would be read as an escape by the server.
        if (c == L'#' || c == L'%') return std::wstring(L"the character '") + c + L"', which a request URL cannot carry";
    }
    return L"";
}

}  // namespace

std::wstring NameFault(const std::wstring& path) {
    size_t start = 0;
    while (true) {
        const size_t end = path.find(L'\\', start);
        std::wstring fault = FolderFault(path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (!fault.empty()) return fault;
        if (end == std::wstring::npos) return L"";
        start = end + 1;
    }
}

std::wstring LengthFault(const std::wstring& relative) {
    size_t units = relative.size();
#if WCHAR_MAX > 0xFFFF
    // Where wchar_t holds whole code points, those beyond U+FFFF take two.
    for (wchar_t c : relative)
        if (static_cast<unsigned long>(c) > 0xFFFF) ++units;
#endif
    if (units <= kMaxReleasePath) return L"";
    return L"a path of " + std::to_wstring(units) + L" characters; desktops take at most " +
           std::to_wstring(kMaxReleasePath) + L" (" + std::to_wstring(kMaxDesktopPath) +
           L" with the suite's folder, allowed " + std::to_wstring(kDesktopFolderAllowance) + L", and \".zip\")";
}

bool IsAscii(const std::wstring& text) {
    for (wchar_t c : text)
        if (static_cast<unsigned long>(c) > 0x7F) return false;
    return true;
}

}  // namespace publish
