#include "tools/publish/xml_reader.h"

#include <algorithm>
#include <cwchar>
#include <cstdint>

#include "tools/publish/utf8_text.h"

namespace publish {

const std::wstring* CXmlElement::Attribute(const std::wstring& attribute_name) const {
    for (const auto& attribute : attributes)
        if (attribute.first == attribute_name) return &attribute.second;
    return nullptr;
}

namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

bool IsXmlChar(uint32_t c) {
    if (c == 0x9 || c == 0xA || c == 0xD) return true;
    if (c >= 0x20 && c <= 0xD7FF) return true;
    // Where wchar_t has 16 bits, the decoder has already paired every surrogate.
    if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDFFF) return true;
    if (c >= 0xE000 && c <= 0xFFFD) return true;
    return c >= 0x10000 && c <= 0x10FFFF;
}

bool IsNameStart(uint32_t c) {
    if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || c == L':') return true;
    if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDB7F) return true;
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(uint32_t c) {
    if (IsNameStart(c) || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.' || c == 0xB7) return true;
    if (sizeof(wchar_t) == 2 && c >= 0xDC00 && c <= 0xDFFF) return true;
    return (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

struct CSyntaxError {
    size_t position;
    std::wstring message;
};

class CParser {
public:
    explicit CParser(const std::wstring& text) : text_(text) {}

    void ParseDocument(CXmlElement& root) {
        for (size_t i = 0; i < text_.size(); ++i)
            if (!IsXmlChar(static_cast<uint32_t>(text_[i]))) Fail(i, L"a character that XML does not allow");
        if (LooksAt(L"<?xml") && pos_ + 5 < text_.size() && IsSpace(text_[pos_ + 5])) ParseDeclaration();
        bool have_root = false;
        while (true) {
            SkipSpace();
            if (AtEnd()) break;
            if (LooksAt(L"<!--")) {
                ParseComment();
            } else if (LooksAt(L"<?")) {
                ParseProcessingInstruction();
            } else if (LooksAt(L"<!DOCTYPE")) {
                Fail(pos_, L"a document type declaration is not accepted in a file list");
            } else if (LooksAt(L"<") && !have_root) {
                ParseElementTree(root);
                have_root = true;
            } else if (LooksAt(L"<")) {
                Fail(pos_, L"a second root element");
            } else {
                Fail(pos_, L"text outside the root element");
            }
        }
        if (!have_root) Fail(pos_, L"no root element");
    }

private:
    [[noreturn]] void Fail(size_t position, const std::wstring& message) { throw CSyntaxError{position, message}; }

    bool AtEnd() const { return pos_ >= text_.size(); }
    bool LooksAt(const wchar_t* literal) const { return text_.compare(pos_, std::wcslen(literal), literal) == 0; }
    void Expect(const wchar_t* literal, const wchar_t* what) {
        if (!LooksAt(literal)) Fail(pos_, std::wstring(L"expected ") + what);
        pos_ += std::wcslen(literal);
    }
    bool SkipSpace() {
        const size_t start = pos_;
        while (!AtEnd() && IsSpace(text_[pos_])) ++pos_;
        return pos_ > start;
    }

    std::wstring ParseName() {
        if (AtEnd() || !IsNameStart(static_cast<uint32_t>(text_[pos_]))) Fail(pos_, L"expected a name");
        const size_t start = pos_++;
        while (!AtEnd() && IsNameChar(static_cast<uint32_t>(text_[pos_]))) ++pos_;
        return text_.substr(start, pos_ - start);
    }

    void ParseEquals() {
        SkipSpace();
        Expect(L"=", L"'='");
        SkipSpace();
    }

    // A quoted literal without references (declaration values).
    std::wstring ParsePlainLiteral() {
        if (AtEnd() || (text_[pos_] != L'"' && text_[pos_] != L'\'')) Fail(pos_, L"expected a quoted value");
        const wchar_t quote = text_[pos_++];
        const size_t end = text_.find(quote, pos_);
        if (end == std::wstring::npos) Fail(pos_, L"a quoted value that never ends");
        std::wstring value = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        return value;
    }

    void ParseDeclaration() {
        const size_t start = pos_;
        pos_ += 5;
        if (!SkipSpace() || !LooksAt(L"version")) Fail(pos_, L"the declaration needs a version");
        pos_ += 7;
        ParseEquals();
        const std::wstring version = ParsePlainLiteral();
        if (version.size() < 3 || version.compare(0, 2, L"1.") != 0 ||
            !std::all_of(version.begin() + 2, version.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
            Fail(start, L"unknown XML version \"" + version + L"\"");
        bool space = SkipSpace();
        if (space && LooksAt(L"encoding")) {
            pos_ += 8;
            ParseEquals();
            const size_t value_at = pos_;
            std::wstring encoding = ParsePlainLiteral();
            std::wstring lowered = encoding;
            for (wchar_t& c : lowered) c = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
            if (lowered != L"utf-8" && lowered != L"utf8")
                Fail(value_at, L"encoding \"" + encoding + L"\": only UTF-8 lists are read");
            space = SkipSpace();
        }
        if (space && LooksAt(L"standalone")) {
            pos_ += 10;
            ParseEquals();
            const std::wstring value = ParsePlainLiteral();
            if (value != L"yes" && value != L"no") Fail(pos_, L"standalone must be \"yes\" or \"no\"");
            SkipSpace();
        }
        Expect(L"?>", L"the end of the declaration '?>'");
    }

    void ParseComment() {
        pos_ += 4;
        const size_t end = text_.find(L"--", pos_);
        if (end == std::wstring::npos) Fail(pos_, L"a comment that never ends");
        if (text_.compare(end, 3, L"-->") != 0) Fail(end, L"'--' inside a comment");
        pos_ = end + 3;
    }

    void ParseProcessingInstruction() {
        const size_t start = pos_;
        pos_ += 2;
        std::wstring target = ParseName();
        std::wstring lowered = target;
        for (wchar_t& c : lowered) c = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
        if (lowered == L"xml") Fail(start, L"an XML declaration that is not at the very start");
        if (!LooksAt(L"?>") && !SkipSpace()) Fail(pos_, L"expected a blank after the instruction's name");
        const size_t end = text_.find(L"?>", pos_);
        if (end == std::wstring::npos) Fail(start, L"a processing instruction that never ends");
        pos_ = end + 2;
    }

    // At '&': appends the referenced character(s).
    void ParseReference(std::wstring& out) {
        const size_t start = pos_++;
        if (LooksAt(L"#")) {
            ++pos_;
            const bool hex = LooksAt(L"x");
            if (hex) ++pos_;
            uint32_t value = 0;
            size_t digits = 0;
            while (!AtEnd() && text_[pos_] != L';') {
                const wchar_t c = text_[pos_];
                int digit = -1;
                if (c >= L'0' && c <= L'9') digit = c - L'0';
                else if (hex && c >= L'a' && c <= L'f') digit = c - L'a' + 10;
                else if (hex && c >= L'A' && c <= L'F') digit = c - L'A' + 10;
                if (digit < 0) Fail(pos_, L"a malformed character reference");
                value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
                if (value > 0x10FFFF) Fail(start, L"a character reference beyond Unicode");
                ++pos_, ++digits;
            }
            if (AtEnd() || digits == 0) Fail(start, L"a malformed character reference");
            ++pos_;
            if (!IsXmlChar(value) || (value >= 0xD800 && value <= 0xDFFF))
                Fail(start, L"a character reference to a character that XML does not allow");
            if (sizeof(wchar_t) == 2 && value > 0xFFFF) {
                value -= 0x10000;
                out += static_cast<wchar_t>(0xD800 + (value >> 10));
                out += static_cast<wchar_t>(0xDC00 + (value & 0x3FF));
            } else {
                out += static_cast<wchar_t>(value);
            }
            return;
        }
        const std::wstring name = ParseName();
        if (AtEnd() || text_[pos_] != L';') Fail(start, L"an entity reference without ';'");
        ++pos_;
        if (name == L"lt") out += L'<';
        else if (name == L"gt") out += L'>';
        else if (name == L"amp") out += L'&';
        else if (name == L"quot") out += L'"';
        else if (name == L"apos") out += L'\'';
        else Fail(start, L"the undefined entity '&" + name + L";'");
    }

    std::wstring ParseAttributeValue() {
        if (AtEnd() || (text_[pos_] != L'"' && text_[pos_] != L'\'')) Fail(pos_, L"an attribute value without quotes");
        const size_t start = pos_;
        const wchar_t quote = text_[pos_++];
        std::wstring value;
        while (true) {
            if (AtEnd()) Fail(start, L"an attribute value that never ends");
            const wchar_t c = text_[pos_];
            if (c == quote) break;
            if (c == L'<') Fail(pos_, L"'<' inside an attribute value");
            if (c == L'&') {
                ParseReference(value);
                continue;
            }
            // Attribute-value normalisation: literal white space reads as a blank.
            value += IsSpace(c) ? L' ' : c;
            ++pos_;
        }
        ++pos_;
        return value;
    }

    // At '<' of a start tag: reads the tag; true when it was an empty-element tag.
    bool ParseStartTag(CXmlElement& element) {
        element.line = LineOf(pos_);
        ++pos_;
        element.name = ParseName();
        while (true) {
            const bool space = SkipSpace();
            if (LooksAt(L"/>")) {
                pos_ += 2;
                return true;
            }
            if (LooksAt(L">")) {
                ++pos_;
                return false;
            }
            if (!space) Fail(pos_, L"expected a blank, '>' or '/>' in the tag of <" + element.name + L">");
            const size_t name_at = pos_;
            std::wstring name = ParseName();
            if (element.Attribute(name)) Fail(name_at, L"the attribute " + name + L" twice");
            ParseEquals();
            element.attributes.emplace_back(name, ParseAttributeValue());
        }
    }

    // Element content and nesting without recursion, so that no document can
    // exhaust the stack.
    void ParseElementTree(CXmlElement& root) {
        std::vector<CXmlElement> open;
        std::vector<size_t> open_at;
        CXmlElement first;
        open_at.push_back(pos_);
        if (ParseStartTag(first)) {
            root = std::move(first);
            return;
        }
        open.push_back(std::move(first));
        while (!open.empty()) {
            if (AtEnd()) Fail(open_at.back(), L"<" + open.back().name + L"> is never closed");
            if (LooksAt(L"</")) {
                pos_ += 2;
                const size_t name_at = pos_;
                const std::wstring name = ParseName();
                if (name != open.back().name)
                    Fail(name_at, L"</" + name + L"> closes <" + open.back().name + L">");
                SkipSpace();
                Expect(L">", L"'>'");
                CXmlElement done = std::move(open.back());
                open.pop_back();
                open_at.pop_back();
                if (open.empty()) root = std::move(done);
                else open.back().children.push_back(std::move(done));
            } else if (LooksAt(L"<!--")) {
                ParseComment();
            } else if (LooksAt(L"<![CDATA[")) {
                const size_t end = text_.find(L"]]>", pos_);
                if (end == std::wstring::npos) Fail(pos_, L"a CDATA section that never ends");
                pos_ = end + 3;
            } else if (LooksAt(L"<!")) {
                Fail(pos_, L"a markup declaration inside an element");
            } else if (LooksAt(L"<?")) {
                ParseProcessingInstruction();
            } else if (LooksAt(L"<")) {
                CXmlElement child;
                const size_t at = pos_;
                if (ParseStartTag(child)) {
                    open.back().children.push_back(std::move(child));
                } else {
                    open.push_back(std::move(child));
                    open_at.push_back(at);
                }
            } else if (LooksAt(L"&")) {
                std::wstring ignored;
                ParseReference(ignored);
            } else if (LooksAt(L"]]>")) {
                Fail(pos_, L"']]>' in text");
            } else {
                ++pos_;
            }
        }
    }

    int LineOf(size_t position) {
        // Lines are counted forward only, so the whole document costs one pass.
        while (line_counted_to_ < position && line_counted_to_ < text_.size()) {
            if (text_[line_counted_to_] == L'\n') ++line_;
            ++line_counted_to_;
        }
        return line_;
    }

    const std::wstring& text_;
    size_t pos_ = 0;
    size_t line_counted_to_ = 0;
    int line_ = 1;
};

std::wstring Where(const std::wstring& text, size_t position) {
    int line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < position && i < text.size(); ++i)
        if (text[i] == L'\n') ++line, line_start = i + 1;
    return L"line " + std::to_wstring(line) + L", column " + std::to_wstring(position - line_start + 1);
}

}  // namespace

bool ParseXml(const std::string& bytes, CXmlElement& root, std::wstring& error) {
    std::string body = bytes;
    if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) body.erase(0, 3);
    std::wstring raw;
    if (!DecodeUtf8(body, raw)) {
        error = L"not UTF-8 text";
        return false;
    }
    // Line ends are normalised before parsing, as XML prescribes.
    std::wstring text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == L'\r') {
            text += L'\n';
            if (i + 1 < raw.size() && raw[i + 1] == L'\n') ++i;
        } else {
            text += raw[i];
        }
    }
    try {
        CParser parser(text);
        root = CXmlElement();
        parser.ParseDocument(root);
        return true;
    } catch (const CSyntaxError& syntax) {
        error = Where(text, syntax.position) + L": " + syntax.message;
        return false;
    }
}

}  // namespace publish
