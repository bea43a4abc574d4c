#include "tools/publish/list_document.h"

#include "tools/publish/utf8_text.h"

namespace publish {

namespace {

const char kRoot[] = "FileList";
const char kLineEnd[] = "\r\n";

}  // namespace

std::string EscapeAttribute(const std::wstring& value) {
    std::wstring escaped;
    for (wchar_t c : value) {
        switch (c) {
            case L'&': escaped += L"&amp;"; break;
            case L'<': escaped += L"&lt;"; break;
            case L'>': escaped += L"&gt;"; break;
            case L'"': escaped += L"&quot;"; break;
            case L'\t': escaped += L"&#9;"; break;
            case L'\n': escaped += L"&#10;"; break;
            case L'\r': escaped += L"&#13;"; break;
            default: escaped += c;
        }
    }
    return Utf8FromWide(escaped);
}

std::string ListDocument(const std::vector<CListEntry>& entries, const std::wstring& comment, size_t minimum_size) {
    std::string text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + kLineEnd;
    if (!comment.empty()) text += "<!-- " + Utf8FromWide(comment) + " -->" + kLineEnd;
    text += std::string("<") + kRoot + ">" + kLineEnd;
    for (const CListEntry& entry : entries) {
        text += "  <File Path=\"" + EscapeAttribute(entry.path) + "\" MD5=\"" + EscapeAttribute(entry.md5) +
                "\" Length=\"" + std::to_string(entry.length) + "\" SHA256=\"" + core::Sha256Text(entry.sha256) +
                "\"/>" + kLineEnd;
    }
    text += std::string("</") + kRoot + ">" + kLineEnd;
    if (text.size() < minimum_size) {
        const std::string open = "<!--", close = std::string("-->") + kLineEnd;
        const size_t fill = minimum_size > text.size() + open.size() + close.size()
                                ? minimum_size - text.size() - open.size() - close.size()
                                : 0;
        text += open + std::string(fill, ' ') + close;
    }
    return text;
}

}  // namespace publish
