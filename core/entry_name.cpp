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

wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// The digits, and the superscripts one, two and three.
bool IsDeviceNumber(wchar_t c) {
    return (c >= L'0' && c <= L'9') || c == L'\u00B9' || c == L'\u00B2' || c == L'\u00B3';
}

}  // namespace

bool IsReservedDeviceName(const std::wstring& step) {
    // The system takes what stands before the first dot or colon, without
    // the blanks that end it, as the device name: extensions and trailing
    // dots or blanks do not make a device name an ordinary one.
    size_t end = step.find_first_of(L".:");
    if (end == std::wstring::npos) end = step.size();
    while (end > 0 && step[end - 1] == L' ') --end;
    if (end != 3 && end != 4) return false;
    std::wstring stem;
    for (size_t i = 0; i < end; ++i) stem += Upper(step[i]);
    if (end == 3) return stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL";
    return (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) && IsDeviceNumber(stem[3]);
}

std::wstring SanitiseEntryName(std::wstring name) {
    while (SanitiseOnce(name)) {
    }
    return name;
}

bool IsEntryNameSafe(const std::wstring& name) {
    if (name.size() >= kMaxEntryNameLength) return false;
    // A rooted name is not below anything.
    if (!name.empty() && IsSeparator(name[0])) return false;
    // Nor is a drive-qualified one; and a colon anywhere else names a stream
    // of a file ("a.txt:stream"): data hidden beside the file, not a file.
    if (name.find(L':') != std::wstring::npos) return false;
    int depth = 0;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        std::wstring part = name.substr(start, end - start);
        if (part == L"..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != L".") {
            if (IsReservedDeviceName(part)) return false;
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace core
