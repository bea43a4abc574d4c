// Names of list entries. The input is up to three texts separated by the byte
// 0x01: a name, then the two texts of a free replacement.
#include "core/package_names.h"
#include "fuzz/fuzz_input.h"

namespace {

// Left to right over the original text, so replaced text is never searched.
std::wstring ReferenceReplace(const std::wstring& text, const std::wstring& from, const std::wstring& to) {
    if (from.empty()) return text;
    std::wstring out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, from.size(), from) == 0) {
            out += to;
            i += from.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

bool IsSubsequence(const std::wstring& part, const std::wstring& whole) {
    size_t i = 0;
    for (wchar_t c : whole)
        if (i < part.size() && part[i] == c) ++i;
    return i == part.size();
}

bool Contains(const std::wstring& text, const wchar_t* part) { return text.find(part) != std::wstring::npos; }

void CheckZipRule(const std::wstring& name) {
    std::wstring result = core::RemoveZipSuffix(name);
    std::string shown = fuzz::Printable(name) + " -> " + fuzz::Printable(result);
    FUZZ_CHECK(IsSubsequence(result, name), shown);
    FUZZ_CHECK((name.size() - result.size()) % 4 == 0, shown);
    bool kept = Contains(name, L"image.zip") && !Contains(name, L".zip.zip");
    FUZZ_CHECK(result == (kept ? name : ReferenceReplace(name, L".zip", L"")), shown);
}

void CheckSuiteFolderRule(const std::wstring& name) {
    std::wstring packages = core::ReplaceBrivantaWithBrivantaAll(name);
    std::string shown = fuzz::Printable(name) + " -> " + fuzz::Printable(packages);
    if (Contains(name, L"BrivantaAll")) {
        FUZZ_CHECK(packages == name, shown);
    } else {
        FUZZ_CHECK(core::ReplaceBrivantaAllWithBrivanta(packages) == name, shown);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring parts[3];
    size_t count = 0;
    for (wchar_t c : fuzz::WideFromBytes(data, size)) {
        if (c == 1 && count < 2) {
            ++count;
        } else {
            parts[count] += c;
        }
    }
    const std::wstring& name = parts[0];
    CheckZipRule(name);
    CheckSuiteFolderRule(name);

    std::wstring replaced = core::ReplaceAll(name, parts[1], parts[2]);
    FUZZ_CHECK(replaced == ReferenceReplace(name, parts[1], parts[2]),
               fuzz::Printable(name) + " / " + fuzz::Printable(parts[1]) + " / " + fuzz::Printable(parts[2]));
    return 0;
}
