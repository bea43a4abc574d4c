#include "updater/net/release_state.h"

#include <windows.h>
#include "core/release_manifest.h"
#include "framework/file.h"

namespace {
const char kPrefix[] = "newest-accepted ";
}

std::optional<int64_t> ReadNewestAccepted(const std::wstring& path, bool& damaged) {
    damaged = false;
    if (!fw::PathExists(path)) return std::nullopt;
    std::string text;
    try {
        text = fw::CFile::ReadAll(path);
    } catch (const fw::CFileError&) {
        damaged = true;
        return std::nullopt;
    }
    const std::string prefix = kPrefix;
    std::optional<int64_t> time;
    if (text.size() == prefix.size() + 21 && text.compare(0, prefix.size(), prefix) == 0 && text.back() == '\n')
        time = core::ParseUtcTime(text.substr(prefix.size(), 20));
    damaged = !time;
    return time;
}

bool WriteNewestAccepted(const std::wstring& path, int64_t published) {
    const std::string text = kPrefix + core::FormatUtcTime(published) + "\n";
    const std::wstring beside = path + L".new";
    try {
        fw::CFile file(beside, fw::CFile::Mode::kCreate);
        file.Write(text.data(), text.size());
        ::FlushFileBuffers(file.Get());
    } catch (const fw::CFileError&) {
        ::DeleteFileW(beside.c_str());
        return false;
    }
    if (::MoveFileExW(beside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    ::DeleteFileW(beside.c_str());
    return false;
}
