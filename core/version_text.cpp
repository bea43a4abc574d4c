#include "core/version_text.h"

#include <tuple>

#include "core/decimal.h"

namespace core {

namespace {

// Splits text at its last comma: the field after it is returned, text keeps
// what precedes it. No comma: the whole text is the field and text empties.
std::wstring TakeLastField(std::wstring& text) {
    size_t comma = text.rfind(L',');
    if (comma == std::wstring::npos) {
        std::wstring field;
        field.swap(text);
        return field;
    }
    std::wstring field = text.substr(comma + 1);
    text.resize(comma);
    return field;
}

}  // namespace

bool IsUtf16VersionText(const std::string& bytes) {
    if (bytes.size() < 2) return false;
    unsigned char first = static_cast<unsigned char>(bytes[0]);
    unsigned char second = static_cast<unsigned char>(bytes[1]);
    return (first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF);
}

std::wstring DecodeUtf16VersionText(const std::string& bytes) {
    std::wstring text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        wchar_t unit = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8));
        if (unit == 0) break;
        text += unit;
    }
    return text;
}

std::wstring VersionDisplayForm(const std::wstring& text) {
    size_t colon = text.find(L':');
    return colon == std::wstring::npos ? text : text.substr(colon + 1);
}

VersionFields VersionTriple(const std::wstring& text) {
    std::wstring rest = text;
    VersionFields fields;
    fields.f1 = TakeLastField(rest);
    fields.f2 = TakeLastField(rest);
    fields.f3 = TakeLastField(rest);
    return fields;
}

int IsServerVersionNewer(const std::wstring& server_text, const std::wstring& installed_text) {
    if (server_text == installed_text) return 0;
    VersionFields server = VersionTriple(server_text);
    VersionFields installed = VersionTriple(installed_text);
    if (server.f3.empty() || installed.f3.empty()) return 1;
    auto numbers = [](const VersionFields& fields) {
        return std::make_tuple(ParseDecimal(fields.f3), ParseDecimal(fields.f2), ParseDecimal(fields.f1));
    };
    return numbers(server) > numbers(installed) ? 1 : 0;
}

}  // namespace core
