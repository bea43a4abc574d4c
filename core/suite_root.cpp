#include "core/suite_root.h"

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
