#include "core/paths.h"

#include <vector>

namespace core {

namespace {

std::vector<std::wstring> SplitAtBackslashes(const std::wstring& text) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(L'\\', start);
        parts.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) return parts;
        start = end + 1;
    }
}

bool IsPlainName(const std::wstring& name) {
    if (name.empty() || name.back() == L'.' || name.back() == L' ') return false;
    return name.find_first_of(L"/:*?\"<>|") == std::wstring::npos;
}

bool IsDriveLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

}  // namespace

std::wstring CutAtLastBackslash(const std::wstring& path) {
    size_t pos = path.rfind(L'\\');
    return pos == std::wstring::npos ? path : path.substr(0, pos);
}

std::wstring LowerAscii(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = c - L'A' + L'a';
    return text;
}

bool IsFolderBelowARoot(const std::wstring& path) {
    std::vector<std::wstring> parts;
    if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && path[2] == L'\\') {
        parts = SplitAtBackslashes(path.substr(3));
    } else if (path.compare(0, 2, L"\\\\") == 0) {
        parts = SplitAtBackslashes(path.substr(2));
        if (parts.size() < 3) return false;  // the share itself at most
    } else {
        return false;
    }
    for (const std::wstring& part : parts)
        if (!IsPlainName(part)) return false;
    return true;
}

}  // namespace core
