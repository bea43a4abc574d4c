// Names of archive entries: the clean-up ends, leaves nothing it would still
// cut, and a name the safety test accepts stays below the folder it is
// placed under, judged by the standard library's lexical normalisation.
#include <filesystem>

#include "core/entry_name.h"
#include "fuzz/fuzz_input.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Only separators and dots decide where a name leads; every other character
// becomes 'x', so that no name can spell the base folder's own name.
bool StaysBelowBase(const std::wstring& name) {
    std::string shape;
    for (wchar_t c : name) shape += IsSeparator(c) ? '/' : c == L'.' ? '.' : 'x';
    const std::string base = "/base";
    std::string placed = (std::filesystem::path(base) / shape).lexically_normal().string();
    return placed == base || placed.compare(0, base.size() + 1, base + "/") == 0;
}

void CheckAccepted(const std::wstring& name) {
    if (!core::IsEntryNameSafe(name)) return;
    std::string shown = fuzz::Printable(name);
    FUZZ_CHECK(name.size() < core::kMaxEntryNameLength, shown);
    FUZZ_CHECK(name.empty() || !IsSeparator(name[0]), shown);
    FUZZ_CHECK(name.size() < 2 || name[1] != L':', shown);
    FUZZ_CHECK(StaysBelowBase(name), shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring stored = fuzz::WideFromBytes(data, size);
    std::wstring name = core::SanitiseEntryName(stored);
    std::string shown = fuzz::Printable(stored) + " -> " + fuzz::Printable(name);

    // The clean-up only ever drops a front part, and stops where no rule applies.
    FUZZ_CHECK(name.size() <= stored.size() && stored.compare(stored.size() - name.size(), name.size(), name) == 0,
               shown);
    FUZZ_CHECK(name.empty() || !IsSeparator(name[0]), shown);
    FUZZ_CHECK(name.size() < 2 || name[1] != L':', shown);
    for (const wchar_t* step : {L"\\..\\", L"\\../", L"/../", L"/..\\"})
        FUZZ_CHECK(name.find(step) == std::wstring::npos, shown);
    FUZZ_CHECK(core::SanitiseEntryName(name) == name, shown);

    CheckAccepted(name);
    CheckAccepted(stored);
    return 0;
}
