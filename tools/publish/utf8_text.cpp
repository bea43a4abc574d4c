#include "tools/publish/utf8_text.h"

#include <cstdint>

namespace publish {

namespace {

constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

void AppendCodePoint(std::wstring& text, uint32_t code_point) {
    if (kWideIsUtf16 && code_point > 0xFFFF) {
        code_point -= 0x10000;
        text += static_cast<wchar_t>(0xD800 + (code_point >> 10));
        text += static_cast<wchar_t>(0xDC00 + (code_point & 0x3FF));
    } else {
        text += static_cast<wchar_t>(code_point);
    }
}

// Decodes one sequence at bytes[pos]; advances pos. False when malformed.
bool DecodeOne(const std::string& bytes, size_t& pos, uint32_t& code_point) {
    const unsigned char lead = static_cast<unsigned char>(bytes[pos]);
    int extra = 0;
    uint32_t minimum = 0;
    if (lead < 0x80) {
        code_point = lead;
        ++pos;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, minimum = 0x80, code_point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, minimum = 0x800, code_point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, minimum = 0x10000, code_point = lead & 0x07;
    } else {
        return false;
    }
    if (pos + extra >= bytes.size()) return false;
    for (int i = 1; i <= extra; ++i) {
        const unsigned char next = static_cast<unsigned char>(bytes[pos + i]);
        if ((next & 0xC0) != 0x80) return false;
        code_point = (code_point << 6) | (next & 0x3F);
    }
    if (code_point < minimum || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
        return false;
    pos += extra + 1;
    return true;
}

}  // namespace

bool DecodeUtf8(const std::string& bytes, std::wstring& text) {
    text.clear();
    text.reserve(bytes.size());
    for (size_t pos = 0; pos < bytes.size();) {
        uint32_t code_point = 0;
        if (!DecodeOne(bytes, pos, code_point)) return false;
        AppendCodePoint(text, code_point);
    }
    return true;
}

std::wstring WideFromUtf8(const std::string& bytes) {
    std::wstring text;
    for (size_t pos = 0; pos < bytes.size();) {
        uint32_t code_point = 0;
        if (!DecodeOne(bytes, pos, code_point)) {
            code_point = 0xFFFD;
            ++pos;
        }
        AppendCodePoint(text, code_point);
    }
    return text;
}

std::string Utf8FromWide(const std::wstring& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t code_point = static_cast<uint32_t>(text[i]);
        if (kWideIsUtf16 && code_point >= 0xD800 && code_point <= 0xDBFF && i + 1 < text.size() &&
            text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (static_cast<uint32_t>(text[++i]) - 0xDC00);
        }
        if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) code_point = 0xFFFD;
        if (code_point < 0x80) {
            bytes += static_cast<char>(code_point);
        } else if (code_point < 0x800) {
            bytes += static_cast<char>(0xC0 | (code_point >> 6));
            bytes += static_cast<char>(0x80 | (code_point & 0x3F));
        } else if (code_point < 0x10000) {
            bytes += static_cast<char>(0xE0 | (code_point >> 12));
            bytes += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (code_point & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (code_point >> 18));
            bytes += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (code_point & 0x3F));
        }
    }
    return bytes;
}

std::wstring TrimBlanks(const std::wstring& text) {
    const wchar_t* blanks = L" \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos) return L"";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace publish
