#include "tools/publish/file_paths.h"

#include "tools/publish/utf8_text.h"

namespace publish {

fs::path FsPath(const std::wstring& text) {
#ifdef _WIN32
    return fs::path(text);
#else
    return fs::path(Utf8FromWide(text));
#endif
}

bool PathText(const fs::path& path, std::wstring& text) {
#ifdef _WIN32
    text = path.wstring();
    return true;
#else
    return DecodeUtf8(path.string(), text);
#endif
}

std::wstring DisplayPath(const fs::path& path) {
#ifdef _WIN32
    return path.wstring();
#else
    return WideFromUtf8(path.string());
#endif
}

fs::path BelowRoot(const fs::path& root, const std::wstring& backslash_path) {
    fs::path result = root;
    size_t start = 0;
    while (start <= backslash_path.size()) {
        size_t end = backslash_path.find(L'\\', start);
        if (end == std::wstring::npos) end = backslash_path.size();
        if (end > start) result /= FsPath(backslash_path.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

std::wstring SlashPath(const std::wstring& backslash_path) {
    std::wstring text = backslash_path;
    for (wchar_t& c : text)
        if (c == L'\\') c = L'/';
    return text;
}

}  // namespace publish
