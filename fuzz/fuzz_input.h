// What every harness shares: turning the fuzzer's bytes into the wide texts
// the core works on, and failing loudly when a rule is broken.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// One character per byte, so that seed files stay readable; the byte 0xFF
// takes the next two bytes as one UTF-16 unit (low byte first), so that every
// character the updater can meet on Windows is still reachable.
inline std::wstring WideFromBytes(const uint8_t* data, size_t size) {
    std::wstring text;
    text.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && i + 2 < size) {
            text += static_cast<wchar_t>(data[i + 1] | (data[i + 2] << 8));
            i += 2;
        } else {
            text += static_cast<wchar_t>(data[i]);
        }
    }
    return text;
}

inline std::string Printable(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        if (c >= 0x20 && c < 0x7F && c != L'\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[12];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
            out += escaped;
        }
    }
    return out;
}

// Aborts so that libFuzzer keeps the input as a reproducer.
[[noreturn]] inline void Fail(const char* file, int line, const char* rule, const std::string& detail) {
    std::fprintf(stderr, "%s:%d: rule broken: %s\n  %s\n", file, line, rule, detail.c_str());
    std::abort();
}

}  // namespace fuzz

#define FUZZ_CHECK(condition, detail) \
    do {                                                                            \
        if (!(condition)) ::fuzz::Fail(__FILE__, __LINE__, #condition, (detail)); \
    } while (0)
