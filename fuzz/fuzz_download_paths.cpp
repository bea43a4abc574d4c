// Where a list entry from the server is written. The first byte chooses a new
// installation (bit 0) and package mode (bit 1); the rest is the entry's Path.
// Whatever is accepted must, as Windows resolves the path, stay below the
// download folder.
#include "core/download_paths.h"
#include "fuzz/fuzz_input.h"

#include <vector>

namespace {

const std::wstring kDir = L"C:\\E198EAB7\\";

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Windows' reading of a path below kDir: components split at either
// separator, trailing dots and blanks dropped, "." ignored, ".." going up.
// False when it goes above kDir or names a drive or stream.
bool ResolvesBelow(const std::wstring& full) {
    if (full.compare(0, kDir.size(), kDir) != 0) return false;
    std::wstring rest = full.substr(kDir.size());
    if (rest.find(L':') != std::wstring::npos) return false;
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = start;
        while (end < rest.size() && !IsSeparator(rest[end])) ++end;
        std::wstring part = rest.substr(start, end - start);
        start = end + 1;
        if (part == L"." || part.empty()) continue;
        if (part != L"..") {
            size_t keep = part.find_last_not_of(L". ");
            part = keep == std::wstring::npos ? L".." : part.substr(0, keep + 1);
        }
        if (part == L"..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else {
            parts.push_back(part);
        }
    }
    return !parts.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool suite_missing = data[0] & 1;
    const bool package_mode = data[0] & 2;
    const std::wstring path = fuzz::WideFromBytes(data + 1, size - 1);
    core::EntryLocations where = core::LocateEntry(path, kDir, L"http://h//", suite_missing, package_mode);
    if (!core::IsEntryInsideFolder(path, suite_missing, where, kDir)) return 0;
    std::string shown = fuzz::Printable(path) + " -> " + fuzz::Printable(where.target_path) + " / " +
                        fuzz::Printable(where.package_path);
    FUZZ_CHECK(ResolvesBelow(where.target_path), shown);
    FUZZ_CHECK(ResolvesBelow(where.package_path), shown);
    FUZZ_CHECK(ResolvesBelow(where.target_folder + L"\\x"), shown);
    return 0;
}
