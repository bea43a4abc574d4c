#include "core/suite_root.h"

#include <vector>
#include "core/paths.h"

namespace core {

namespace {

const wchar_t kExecutable[] = L"zentor.exe";

// The text before the last backslash; empty when there is none (the cut of
// a text without a backslash leaves nothing).
std::wstring CutBeforeLastBackslash(const std::wstring& path) {
    size_t pos = path.rfind(L'\\');
    return pos == std::wstring::npos ? std::wstring() : path.substr(0, pos);
}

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
    if (name.empty() || name == L"." || name == L"..") return false;
    return name.find_first_of(L"/:*?\"<>|") == std::wstring::npos;
}

bool IsDriveLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// "x:\name[\name...]" or "\\server\share\name[\name...]".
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

}  // namespace

std::wstring SuiteRootOf(const std::wstring& suite_executable) {
    const std::wstring lowered = LowerAscii(suite_executable);
    const size_t found = lowered.find(kExecutable);
    if (found == std::wstring::npos) return std::wstring();
    const std::wstring root = CutBeforeLastBackslash(CutBeforeLastBackslash(lowered.substr(0, found)));

    // The program folder that the path names, and its parent.
    const std::wstring suffix = std::wstring(L"\\") + kExecutable;
    if (lowered.size() < suffix.size() || lowered.compare(lowered.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::wstring();
    const std::wstring program = lowered.substr(0, lowered.size() - suffix.size());
    if (root.empty() || root != CutBeforeLastBackslash(program)) return std::wstring();
    return IsFolderBelowARoot(root) ? root : std::wstring();
}

}  // namespace core
