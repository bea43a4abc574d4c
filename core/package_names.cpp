#include "core/package_names.h"

namespace core {

std::wstring ReplaceAll(std::wstring text, const std::wstring& from, const std::wstring& to) {
    if (from.empty()) return text;
    for (size_t pos = text.find(from); pos != std::wstring::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

std::wstring RemoveZipSuffix(const std::wstring& text) {
    auto contains = [&text](const wchar_t* part) { return text.find(part) != std::wstring::npos; };
    if (contains(L"image.zip") && !contains(L".zip.zip")) return text;
    return ReplaceAll(text, L".zip", L"");
}

std::wstring ReplaceBrivantaAllWithBrivanta(const std::wstring& text) {
    return ReplaceAll(text, L"BrivantaAll", L"Brivanta");
}

std::wstring ReplaceBrivantaWithBrivantaAll(const std::wstring& text) {
    if (text.find(L"BrivantaAll") != std::wstring::npos) return text;
    return ReplaceAll(text, L"Brivanta", L"BrivantaAll");
}

}  // namespace core
