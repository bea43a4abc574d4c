#include "updater/net/version_file.h"

#include <windows.h>
#include "core/version_text.h"
#include "framework/file.h"
#include "framework/text.h"
#include "updater/app/log.h"
#include "updater/net/download_file.h"

namespace {

// Writes the text beside the file and puts it in place, so that a failure
// never leaves a half-written version file.
bool ReplaceWith(const std::string& text, const std::wstring& path) {
    const std::wstring beside = path + L".~ver";
    try {
        fw::CFile file(beside, fw::CFile::Mode::kCreate);
        file.Write(text.data(), text.size());
    } catch (const fw::CFileError&) {
        ::DeleteFileW(beside.c_str());
        return false;
    }
    if (::MoveFileExW(beside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    ::DeleteFileW(beside.c_str());
    return false;
}

}  // namespace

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

// The server's copy is fetched into the temporary folder, never into the
// suite's, so that a transfer given up there leaves nothing behind in the
// suite. A copy that differs from the checked text comes from a server
// republished during the run: the suite's files are not that version, and
// the next run would find nothing to do.
bool RecordVersion(const std::string& checked, const std::wstring& url, const std::wstring& version_file) {
    const std::wstring server_copy = TempFolder() + L"productinfo_verify.txt";
    const bool fetched = DownloadBounded(url, server_copy, kVersionTextLimit) == 0;
    std::string text = checked;
    try {
        if (fetched) {
            const std::string served = fw::CFile::ReadAll(server_copy);
            if (text.empty()) text = served;
            if (served != text)
                Log(L"version file: the server's text changed during the run; the text of this run's check kept");
        }
    } catch (const fw::CFileError&) {
    }
    ::DeleteFileW(server_copy.c_str());
    if (text.empty()) return false;
    return ReplaceWith(text, version_file);
}
