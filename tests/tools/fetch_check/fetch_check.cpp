// fetch_check JOBS_FILE: fetches files from an update server with the
// updater's DownloadFile, unpacks packages with its ExtractAll, and prints
// the digest of every file that results (by the updater's GetFileMD5), so
// that a test can compare a published release with what desktops would get.
//
// JOBS_FILE is UTF-8, one job per line, fields separated by tabs:
//   plain   URL  TARGET                    fetch URL into TARGET
//   package URL  PACKAGE  UNPACKED         fetch URL into PACKAGE, unpack it
//                                          into its folder, delete it, and
//                                          read UNPACKED
// For each job one line "MD5<TAB>PATH" (the digest text of the resulting
// file) or "ERROR <what><TAB>PATH" goes to stdout, in UTF-8. Missing target
// folders are created first, as the download workers do. Exit code 0 when
// every job gave a file, 1 otherwise, 2 on a bad command line.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/file.h"
#include "framework/text.h"
#include "updater/archive/extract_all.h"
#include "updater/lists/file_md5.h"
#include "updater/net/download_file.h"

namespace {

std::vector<std::wstring> Split(const std::wstring& line, wchar_t separator) {
    std::vector<std::wstring> fields;
    size_t start = 0;
    while (true) {
        const size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) return fields;
        start = end + 1;
    }
}

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.rfind(L'\\')); }

void CreateFolders(const std::wstring& folder) {
    for (size_t slash = folder.find(L'\\', 3); ; slash = folder.find(L'\\', slash + 1)) {
        CreateDirectoryW(folder.substr(0, slash).c_str(), nullptr);
        if (slash == std::wstring::npos) return;
    }
}

void Report(const std::wstring& result, const std::wstring& path) {
    const std::string line = fw::Utf8FromWide(result + L"\t" + path + L"\n");
    std::fwrite(line.data(), 1, line.size(), stdout);
}

// The digest of the job's resulting file, or "ERROR ..." text.
std::wstring RunJob(const std::vector<std::wstring>& job) {
    const bool package = job[0] == L"package";
    const std::wstring& url = job[1];
    const std::wstring& fetched = job[2];
    const std::wstring& result = package ? job[3] : job[2];
    CreateFolders(FolderOf(fetched));
    if (DownloadFile(url, fetched) != 0) return L"ERROR download failed";
    if (package) {
        const ArchiveResult unpacked = ExtractAll(fetched, FolderOf(fetched));
        DeleteFileW(fetched.c_str());
        if (unpacked != kArchiveOk) return fw::Format(L"ERROR unpacking failed (0x%X)", unpacked);
    }
    if (!fw::FileExists(result)) return L"ERROR no such file";
    return GetFileMD5(result);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: fetch_check JOBS_FILE\n", stderr);
        return 2;
    }
    bool all_done = true;
    try {
        for (std::wstring line : Split(fw::WideFromUtf8(fw::CFile::ReadAll(argv[1])), L'\n')) {
            if (!line.empty() && line.back() == L'\r') line.pop_back();
            if (line.empty()) continue;
            const std::vector<std::wstring> job = Split(line, L'\t');
            const bool known = (job[0] == L"plain" && job.size() == 3) || (job[0] == L"package" && job.size() == 4);
            if (!known) {
                Report(L"ERROR not a job", line);
                all_done = false;
                continue;
            }
            std::wstring result;
            try {
                result = RunJob(job);
            } catch (const fw::CFileError& error) {
                result = fw::Format(L"ERROR file error %lu", static_cast<unsigned long>(error.error_code));
            }
            all_done = all_done && result.compare(0, 5, L"ERROR") != 0;
            Report(result, job.back());
        }
    } catch (const fw::CFileError&) {
        std::fputs("fetch_check: cannot read the jobs file\n", stderr);
        return 2;
    }
    return all_done ? 0 : 1;
}
