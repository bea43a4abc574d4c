#include "updater/net/version_file.h"

#include <windows.h>
#include "core/version_text.h"
#include "framework/file.h"
#include "framework/text.h"

std::wstring ReadVersionText(const std::wstring& path) {
    std::string bytes = fw::CFile::ReadAll(path);
    if (core::IsUtf16VersionText(bytes)) return core::DecodeUtf16VersionText(bytes);
    std::wstring text = fw::WideFromAnsi(bytes);
    size_t end = text.find(L'\0');
    return end == std::wstring::npos ? text : text.substr(0, end);
}

std::wstring TempFolder() {
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH, temp);
    return temp;
}
