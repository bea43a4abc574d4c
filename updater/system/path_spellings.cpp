/*
 * Compares paths without regard to the case of A to Z, without trailing backslashes, and also
 * through the long form that GetLongPathNameW resolves, so an 8.3 spelling and its long name
 * match.
 */
#include "updater/system/path_spellings.h"

#include <windows.h>
#include "core/paths.h"

namespace {

std::wstring Comparable(std::wstring path) {
    path = core::LowerAscii(path);
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

// Empty when the path does not exist or has no other spelling.
std::wstring LongForm(const std::wstring& path) {
    // A result of 0 means the call failed, as for a missing path; then only the given spelling is
    // used.
    const DWORD needed = ::GetLongPathNameW(path.c_str(), nullptr, 0);
    if (needed == 0) return std::wstring();
    std::vector<wchar_t> buffer(needed + 1);
    const DWORD length = ::GetLongPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) return std::wstring();
    std::wstring long_form(buffer.data(), length);
    return Comparable(long_form) == Comparable(path) ? std::wstring() : long_form;
}

}  // namespace

std::vector<std::wstring> Spellings(const std::wstring& path) {
    std::vector<std::wstring> spellings = {Comparable(path)};
    const std::wstring long_form = LongForm(path);
    if (!long_form.empty()) spellings.push_back(Comparable(long_form));
    return spellings;
}

bool ContainsPath(const std::wstring& root, const std::wstring& folder) {
    // The check after the prefix stops "c:\ab" from matching root "c:\a": the next character must
    // be a backslash or the end.
    return !root.empty() && !folder.empty() && folder.compare(0, root.size(), root) == 0 &&
           (folder.size() == root.size() || folder[root.size()] == L'\\');
}

bool IsSameOrInside(const std::wstring& inner, const std::wstring& outer) {
    // Every pairing of spellings is tried, at most two times two.
    for (const std::wstring& o : Spellings(outer))
        for (const std::wstring& i : Spellings(inner))
            if (ContainsPath(o, i)) return true;
    return false;
}
