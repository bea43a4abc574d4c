#include "tools/publish/version_check.h"

#include <algorithm>

#include "core/decimal.h"
#include "core/version_text.h"
#include "tools/publish/publishable_names.h"
#include "tools/publish/utf8_text.h"

namespace publish {

namespace {

void CheckField(const wchar_t* which, const std::wstring& field, CVersionReading& reading) {
    const std::wstring number = TrimBlanks(field);
    const bool digits = !number.empty() && std::all_of(number.begin(), number.end(), [](wchar_t c) {
        return c >= L'0' && c <= L'9';
    });
    if (!digits) {
        reading.faults.push_back(std::wstring(which) + L" field \"" + field +
                                 L"\" is not a decimal number: the comparison reads it as " +
                                 std::to_wstring(core::ParseDecimal(field)));
    } else if (number.size() > 10 || (number.size() == 10 && number > L"2147483647")) {
        reading.faults.push_back(std::wstring(which) + L" field \"" + field + L"\" is beyond 2147483647");
    }
}

}  // namespace

CVersionReading ReadVersionFile(const std::string& bytes) {
    CVersionReading reading;
    if (core::IsUtf16VersionText(bytes)) {
        if (static_cast<unsigned char>(bytes[0]) == 0xFE)
            reading.faults.push_back(L"starts with a big-endian byte-order mark, but the updater reads every "
                                     L"marked file as little-endian");
        reading.text = core::DecodeUtf16VersionText(bytes);
    } else {
        const std::string narrow = bytes.substr(0, bytes.find('\0'));
        if (narrow.size() < bytes.size())
            reading.warnings.push_back(L"a zero byte ends the text after " + std::to_wstring(narrow.size()) +
                                       L" bytes");
        reading.text = WideFromUtf8(narrow);
        if (!IsAscii(reading.text))
            reading.warnings.push_back(L"holds bytes beyond ASCII without a UTF-16 byte-order mark; each desktop "
                                       L"reads them in its own code page");
    }
    const std::wstring& text = reading.text;
    if (text.empty()) {
        reading.faults.push_back(L"is empty");
        return reading;
    }
    const auto commas = std::count(text.begin(), text.end(), L',');
    if (commas < 2) {
        reading.faults.push_back(L"has " + std::to_wstring(commas) +
                                 L" comma(s); the comparison needs three comma-separated numbers at its end, "
                                 L"e.g. V:5,0,7,31, and without them every start asks for an update");
        return reading;
    }
    if (std::any_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x20 && c != L'\t'; }))
        reading.warnings.push_back(L"holds a line break or another control character, which the dialog shows "
                                   L"as part of the version");
    const core::VersionFields fields = core::VersionTriple(text);
    CheckField(L"the most significant", fields.f3, reading);
    CheckField(L"the middle", fields.f2, reading);
    CheckField(L"the last", fields.f1, reading);
    return reading;
}

std::string VersionFileBytes(const std::wstring& text) {
    if (IsAscii(text)) return Utf8FromWide(text);
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        uint32_t value = static_cast<uint32_t>(c);
        auto unit = [&bytes](uint32_t u) {
            bytes += static_cast<char>(u & 0xFF);
            bytes += static_cast<char>((u >> 8) & 0xFF);
        };
        if (value > 0xFFFF) {  // 32-bit wchar_t: a surrogate pair
            value -= 0x10000;
            unit(0xD800 + (value >> 10));
            unit(0xDC00 + (value & 0x3FF));
        } else {
            unit(value);
        }
    }
    return bytes;
}

}  // namespace publish
