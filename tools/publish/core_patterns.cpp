#include "tools/publish/core_patterns.h"

#include "tools/publish/utf8_text.h"

namespace publish {

namespace {

std::vector<std::wstring> Steps(const std::wstring& path) {
    std::vector<std::wstring> steps;
    size_t start = 0;
    while (true) {
        const size_t end = path.find(L'/', start);
        steps.push_back(path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) return steps;
        start = end + 1;
    }
}

wchar_t FoldCase(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool NameMatches(const wchar_t* pattern, const wchar_t* name) {
    for (; *pattern; ++pattern, ++name) {
        if (*pattern == L'*') {
            for (const wchar_t* rest = name;; ++rest) {
                if (NameMatches(pattern + 1, rest)) return true;
                if (!*rest) return false;
            }
        }
        if (!*name) return false;
        if (*pattern != L'?' && FoldCase(*pattern) != FoldCase(*name)) return false;
    }
    return !*name;
}

bool StepsMatch(const std::vector<std::wstring>& pattern, size_t p, const std::vector<std::wstring>& path, size_t s) {
    if (p == pattern.size()) return s == path.size();
    if (pattern[p] == L"**") {
        for (size_t skip = s; skip <= path.size(); ++skip)
            if (StepsMatch(pattern, p + 1, path, skip)) return true;
        return false;
    }
    return s < path.size() && NameMatches(pattern[p].c_str(), path[s].c_str()) &&
           StepsMatch(pattern, p + 1, path, s + 1);
}

}  // namespace

bool ParseCorePatterns(const std::string& bytes, std::vector<CCorePattern>& patterns, std::wstring& error) {
    std::string body = bytes;
    if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) body.erase(0, 3);
    std::wstring text;
    if (!DecodeUtf8(body, text)) {
        error = L"not UTF-8 text";
        return false;
    }
    patterns.clear();
    int line_number = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        ++line_number;
        std::wstring line = TrimBlanks(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == L'#') continue;
        for (wchar_t& c : line)
            if (c == L'\\') c = L'/';
        while (line.compare(0, 2, L"./") == 0) line.erase(0, 2);
        while (!line.empty() && line[0] == L'/') line.erase(0, 1);
        if (line.empty()) continue;
        if (line.back() == L'/') line += L"**";
        patterns.push_back({line, line_number});
    }
    return true;
}

bool PatternMatches(const std::wstring& pattern, const std::wstring& relative_path) {
    return StepsMatch(Steps(pattern), 0, Steps(relative_path), 0);
}

}  // namespace publish
