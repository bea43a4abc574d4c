#include "tools/publish/ini_check.h"

#include "core/paths.h"
#include "tools/publish/utf8_text.h"

namespace publish {

namespace {

std::wstring DecodeIni(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::wstring text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8));
        return text;
    }
    std::string body = bytes;
    if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) body.erase(0, 3);
    return WideFromUtf8(body);
}

}  // namespace

std::wstring IniServerUrl(const std::string& bytes) {
    const std::wstring text = DecodeIni(bytes);
    bool in_update = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring line = TrimBlanks(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == L';') continue;
        if (line[0] == L'[') {
            const size_t close = line.find(L']');
            in_update = close != std::wstring::npos && core::LowerAscii(TrimBlanks(line.substr(1, close - 1))) == L"update";
            continue;
        }
        const size_t equals = line.find(L'=');
        if (!in_update || equals == std::wstring::npos) continue;
        if (core::LowerAscii(TrimBlanks(line.substr(0, equals))) != L"serverurl") continue;
        std::wstring value = TrimBlanks(line.substr(equals + 1));
        if (value.size() >= 2 && (value[0] == L'"' || value[0] == L'\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return L"";
}

}  // namespace publish
