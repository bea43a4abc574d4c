// Version texts from raw file bytes. The first input byte gives the length of
// the server's file; the bytes after it are the server's file, then the
// installed one.
#include <algorithm>
#include <climits>

#include "core/decimal.h"
#include "core/version_text.h"
#include "fuzz/fuzz_input.h"

namespace {

std::string Hex(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

void CheckDecoding(const std::string& bytes) {
    bool marked = bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                                        (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
    FUZZ_CHECK(core::IsUtf16VersionText(bytes) == marked, Hex(bytes));

    std::wstring text = core::DecodeUtf16VersionText(bytes);
    FUZZ_CHECK(text.size() <= bytes.size() / 2, Hex(bytes));
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned unit = static_cast<unsigned char>(bytes[2 * i]) | static_cast<unsigned char>(bytes[2 * i + 1]) << 8;
        FUZZ_CHECK(unit != 0 && static_cast<unsigned>(text[i]) == unit, Hex(bytes) + " unit " + std::to_string(i));
    }
    // Decoding stops only at a zero unit or where whole units run out.
    if (text.size() < bytes.size() / 2)
        FUZZ_CHECK(bytes[2 * text.size()] == 0 && bytes[2 * text.size() + 1] == 0, Hex(bytes));
    if (marked) FUZZ_CHECK(text[0] == (bytes[0] == '\xFF' ? 0xFEFF : 0xFFFE), Hex(bytes));
}

// The file as the updater reads it: UTF-16 after a mark, else one character
// per byte (the code page's conversion keeps the ASCII that decides here).
std::wstring ReadVersionText(const std::string& bytes) {
    if (core::IsUtf16VersionText(bytes)) return core::DecodeUtf16VersionText(bytes);
    std::wstring text;
    for (size_t i = 0; i < bytes.size() && bytes[i] != 0; ++i)
        text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
    return text;
}

void CheckForms(const std::wstring& text) {
    std::string shown = fuzz::Printable(text);
    std::wstring display = core::VersionDisplayForm(text);
    size_t colon = text.find(L':');
    FUZZ_CHECK(display == (colon == std::wstring::npos ? text : text.substr(colon + 1)), shown);

    core::VersionFields fields = core::VersionTriple(text);
    for (const std::wstring* field : {&fields.f1, &fields.f2, &fields.f3})
        FUZZ_CHECK(field->find(L',') == std::wstring::npos, shown);
    size_t commas = std::count(text.begin(), text.end(), L',');
    std::wstring tail = fields.f1;
    if (commas >= 1) tail = fields.f2 + L"," + tail;
    if (commas >= 2) tail = fields.f3 + L"," + tail;
    if (commas >= 3) {
        FUZZ_CHECK(text.size() > tail.size() && text.compare(text.size() - tail.size() - 1, tail.size() + 1,
                                                             L"," + tail) == 0,
                   shown);
    } else {
        FUZZ_CHECK(text == tail, shown);
    }
    FUZZ_CHECK((commas >= 2 || fields.f3.empty()) && (commas >= 1 || fields.f2.empty()), shown);

    FUZZ_CHECK(core::IsServerVersionNewer(text, text) == 0, shown);
    if (fields.f3.empty()) return;

    // Whatever stands left of the last three fields takes no part.
    std::wstring labelled = L"9," + text;
    FUZZ_CHECK(core::IsServerVersionNewer(labelled, text) == 0, shown);
    FUZZ_CHECK(core::IsServerVersionNewer(text, labelled) == 0, shown);

    // One more in the least significant field is newer, and never the other way.
    int32_t last = core::ParseDecimal(fields.f1);
    if (last < INT32_MAX) {
        std::wstring bumped = text.substr(0, text.size() - fields.f1.size()) + std::to_wstring(last + 1);
        FUZZ_CHECK(core::IsServerVersionNewer(bumped, text) == 1, shown + " bumped " + fuzz::Printable(bumped));
        FUZZ_CHECK(core::IsServerVersionNewer(text, bumped) == 0, shown + " bumped " + fuzz::Printable(bumped));
    }
}

void CheckComparison(const std::wstring& server, const std::wstring& installed) {
    std::string shown = fuzz::Printable(server) + " against " + fuzz::Printable(installed);
    int newer = core::IsServerVersionNewer(server, installed);
    int older = core::IsServerVersionNewer(installed, server);
    FUZZ_CHECK((newer == 0 || newer == 1) && (older == 0 || older == 1), shown);
    if (server == installed) {
        FUZZ_CHECK(newer == 0, shown);
    } else if (core::VersionTriple(server).f3.empty() || core::VersionTriple(installed).f3.empty()) {
        // Too few fields on either side always asks for the update.
        FUZZ_CHECK(newer == 1 && older == 1, shown);
    } else {
        FUZZ_CHECK(!(newer == 1 && older == 1), shown);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t server_size = std::min<size_t>(data[0], size - 1);
    std::string server_bytes(reinterpret_cast<const char*>(data) + 1, server_size);
    std::string installed_bytes(reinterpret_cast<const char*>(data) + 1 + server_size, size - 1 - server_size);

    CheckDecoding(server_bytes);
    CheckDecoding(installed_bytes);
    std::wstring server = ReadVersionText(server_bytes);
    std::wstring installed = ReadVersionText(installed_bytes);
    CheckForms(server);
    CheckForms(installed);
    CheckComparison(server, installed);
    return 0;
}
