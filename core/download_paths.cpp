#include "core/download_paths.h"

#include "core/entry_name.h"
#include "core/package_names.h"
#include "core/paths.h"

namespace core {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The entry-name rules, plus what Windows makes of a name beyond them: a
// colon names a drive or a stream, and the system drops trailing dots and
// blanks, so a component of dots and blanks alone ("...", ".. ") may read as
// a parent step; a NUL would cut the name short.
bool IsBelow(const std::wstring& relative) {
    if (!IsEntryNameSafe(relative)) return false;
    if (relative.find_first_of(std::wstring(L":\0", 2)) != std::wstring::npos) return false;
    // Depth below the folder; a name that comes back to the folder itself
    // names no file in it.
    int depth = 0;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = start;
        while (end < relative.size() && !IsSeparator(relative[end])) ++end;
        std::wstring part = relative.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == L".") continue;
        if (part == L"..") {
            --depth;
        } else if (part.find_first_not_of(L". ") == std::wstring::npos) {
            return false;
        } else {
            ++depth;
        }
    }
    return depth > 0;
}

bool IsBelowFolder(const std::wstring& full, const std::wstring& folder) {
    return full.size() > folder.size() && full.compare(0, folder.size(), folder) == 0 &&
           IsBelow(full.substr(folder.size()));
}

}  // namespace

std::wstring EntryRelativePath(const std::wstring& path, bool suite_missing) {
    if (!suite_missing) return path;
    size_t slash = path.find_first_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

EntryLocations LocateEntry(const std::wstring& path, const std::wstring& install_dir,
                           const std::wstring& server_url, bool suite_missing, bool package_mode) {
    // The ".zip" and "Brivanta" rules rewrite the entry's Path alone: never
    // the download folder or the server's address around it.
    EntryLocations where;
    const std::wstring relative = EntryRelativePath(path, suite_missing);
    const std::wstring target = install_dir + relative;
    const std::wstring software = server_url + L"software//";
    const std::wstring package_suffix = package_mode && !suite_missing ? L".zip" : L"";

    const size_t last_separator = target.find_last_of(L"\\/");
    where.target_folder = last_separator == std::wstring::npos ? target : target.substr(0, last_separator);
    where.target_path = install_dir + RemoveZipSuffix(relative);
    where.package_path = target + package_suffix;
    where.entry_url = software + RemoveZipSuffix(ReplaceBrivantaAllWithBrivanta(path));
    where.package_url = software + ReplaceBrivantaWithBrivantaAll(path) + package_suffix;
    return where;
}

bool IsEntryInsideFolder(const std::wstring& path, bool suite_missing, const EntryLocations& where,
                         const std::wstring& install_dir) {
    // The Path itself must not climb either, even where a new installation
    // drops the step that climbs. The folder the worker creates is that of
    // the name before the ".zip" rule; the rule may change the names written.
    return IsBelow(path) && IsBelow(EntryRelativePath(path, suite_missing)) &&
           IsBelowFolder(where.target_path, install_dir) && IsBelowFolder(where.package_path, install_dir);
}

}  // namespace core
