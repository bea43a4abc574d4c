// The bare WinINet fetch loop that bench/run_bench.py measures the download
// phase against: what this platform allows a program that does nothing else.
//
//   wininet_loop URL_LIST_FILE OUT_DIR WORKERS
//       URL_LIST_FILE holds lines "URL<TAB>relative path" (UTF-8). WORKERS
//       threads share the list in contiguous runs, each with one WinINet
//       session; every file is one request with the updater's flags and
//       header, read in 16 KiB chunks into OUT_DIR\relative path. Prints
//       "<seconds> <failed files>"; the seconds cover the transfers alone.
//
// No length check, no digest, no progress: a failed file is one whose request
// could not be made, was not answered with a success status, or could not be
// read or written. The caller checks the sizes of what arrived.
#include <windows.h>
#include <wininet.h>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "framework/handle.h"
#include "updater/net/internet_handle.h"

namespace {

constexpr DWORD kChunkSize = 16384;
// As the updater's transfers ask.
constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;
const wchar_t kExtraHeaders[] = L"Accept: */*\r\n\r\n";

struct Entry {
    std::wstring url;
    std::wstring path;
};

double Now() {
    LARGE_INTEGER count, frequency;
    ::QueryPerformanceCounter(&count);
    ::QueryPerformanceFrequency(&frequency);
    return double(count.QuadPart) / double(frequency.QuadPart);
}

std::wstring WideFromUtf8(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(size, L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
    return wide;
}

bool ReadEntries(const std::wstring& list_file, const std::wstring& out_dir, std::vector<Entry>& entries) {
    fw::CHandle file(::CreateFileW(list_file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    std::string text;
    char buffer[65536];
    for (DWORD got; ::ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0;) text.append(buffer, got);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t tab = line.find('\t');
        if (line.empty()) continue;
        if (tab == std::string::npos) return false;
        entries.push_back({WideFromUtf8(line.substr(0, tab)), out_dir + L"\\" + WideFromUtf8(line.substr(tab + 1))});
    }
    return true;
}

// Every folder on the way to each file, made before the clock starts.
void CreateFolders(const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
        for (size_t pos = entry.path.find(L'\\', 3); pos != std::wstring::npos; pos = entry.path.find(L'\\', pos + 1))
            ::CreateDirectoryW(entry.path.substr(0, pos).c_str(), nullptr);
    }
}

bool FetchOne(HINTERNET session, const Entry& entry, std::vector<char>& chunk) {
    CInternetHandle request(::InternetOpenUrlW(session, entry.url.c_str(), kExtraHeaders,
                                               static_cast<DWORD>(std::wcslen(kExtraHeaders)), kRequestFlags, 0));
    if (!request) return false;
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!::HttpQueryInfoW(request.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) ||
        status < 200 || status > 299)
        return false;
    fw::CHandle file(::CreateFileW(entry.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    for (;;) {
        DWORD got = 0;
        if (!::InternetReadFile(request.Get(), chunk.data(), kChunkSize, &got)) return false;
        if (got == 0) return true;
        DWORD written = 0;
        if (!::WriteFile(file.Get(), chunk.data(), got, &written, nullptr) || written != got) return false;
    }
}

// One worker's run of the list, in one session.
void FetchRun(const std::vector<Entry>& entries, size_t first, size_t end, int& failed) {
    CInternetHandle session(
        ::InternetOpenW(L"wininet_loop", INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY, nullptr, nullptr, 0));
    if (!session) {
        failed = static_cast<int>(end - first);
        return;
    }
    std::vector<char> chunk(kChunkSize);
    for (size_t i = first; i < end; ++i)
        if (!FetchOne(session.Get(), entries[i], chunk)) ++failed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int workers = argc == 4 ? _wtoi(argv[3]) : 0;
    if (workers < 1) {
        std::fprintf(stderr, "usage: wininet_loop URL_LIST_FILE OUT_DIR WORKERS\n");
        return 2;
    }
    std::wstring out_dir = argv[2];
    while (!out_dir.empty() && out_dir.back() == L'\\') out_dir.pop_back();
    std::vector<Entry> entries;
    if (!ReadEntries(argv[1], out_dir, entries)) {
        std::fprintf(stderr, "wininet_loop: cannot read the list\n");
        return 1;
    }
    ::CreateDirectoryW(out_dir.c_str(), nullptr);
    CreateFolders(entries);

    // Contiguous runs as even as they can be: the first ones take one more.
    const size_t n = entries.size();
    std::vector<int> failed(workers, 0);
    std::vector<std::thread> threads;
    const double start = Now();
    size_t first = 0;
    for (int w = 0; w < workers; ++w) {
        const size_t count = n / workers + (static_cast<size_t>(w) < n % workers ? 1 : 0);
        threads.emplace_back(FetchRun, std::cref(entries), first, first + count, std::ref(failed[w]));
        first += count;
    }
    for (std::thread& thread : threads) thread.join();
    const double seconds = Now() - start;

    int failed_total = 0;
    for (int count : failed) failed_total += count;
    std::printf("%.3f %d\n", seconds, failed_total);
    return 0;
}
