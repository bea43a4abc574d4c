#include "core/entry_name.h"

namespace core {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// One step of the clean-up; false when no rule applied.
bool SanitiseOnce(std::wstring& name) {
    if (name.size() >= 2 && name[1] == L':') {
        name.erase(0, 2);
        return true;
    }
    if (!name.empty() && IsSeparator(name[0])) {
        name.erase(0, 1);
        return true;
    }
    for (const wchar_t* step : {L"\\..\\", L"\\../", L"/../", L"/..\\"}) {
        size_t pos = name.find(step);
        if (pos != std::wstring::npos) {
            name.erase(0, pos + 4);
            return true;
        }
    }
    return false;
}

}  // namespace

std::wstring SanitiseEntryName(std::wstring name) {
    while (SanitiseOnce(name)) {
    }
    return name;
}

bool IsEntryNameSafe(const std::wstring& name) {
    if (name.size() >= kMaxEntryNameLength) return false;
    // A rooted or drive-qualified name is not below anything.
    if ((!name.empty() && IsSeparator(name[0])) || (name.size() >= 2 && name[1] == L':')) return false;
    int depth = 0;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        std::wstring part = name.substr(start, end - start);
        if (part == L"..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != L".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace core
