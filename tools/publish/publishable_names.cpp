#include "tools/publish/publishable_names.h"

namespace publish {

namespace {

std::wstring FolderFault(const std::wstring& name) {
    if (name.empty()) return L"an empty folder or file name";
    if (name == L"." || name == L"..") return L"a \"" + name + L"\" step";
    if (name.back() == L'.' || name.back() == L' ')
        return L"a name ending in a dot or a blank (Windows drops it)";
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

bool IsAscii(const std::wstring& text) {
    for (wchar_t c : text)
        if (static_cast<unsigned long>(c) > 0x7F) return false;
    return true;
}

}  // namespace publish
