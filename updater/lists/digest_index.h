// Answers "does the client text contain this digest?" for every server entry
// without scanning the whole text each time. A digest text is 32 upper-case
// hexadecimal characters, so any occurrence of one lies inside a maximal run
// of such characters in the text; the index holds every 32-character window
// of every such run. Queries of any other shape fall back to the plain
// substring search, so every answer equals text.find(query) != npos.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_set>

class CDigestIndex {
public:
    explicit CDigestIndex(std::wstring text);

    bool Contains(const std::wstring& query) const;

private:
    struct Key {
        uint64_t high, low;
        bool operator==(const Key& other) const { return high == other.high && low == other.low; }
    };
    struct KeyHash {
        size_t operator()(const Key& key) const { return static_cast<size_t>(key.high ^ (key.low * 0x9E3779B97F4A7C15ull)); }
    };

    // The value of the 32 characters at p; false when one is not upper-case hex.
    static bool KeyAt(const wchar_t* p, Key& key);

    std::wstring text_;
    std::unordered_set<Key, KeyHash> windows_;
};
