// placement_killer JOURNAL COUNT PROGRAM: starts PROGRAM and ends it with
// TerminateProcess as soon as the placement journal JOURNAL announces its
// COUNT-th file (a "replace" or "add" line), as a power cut or a task
// manager would end it in the middle of a placement. Prints the number of
// files the journal announced when the program was ended.
//
// placement_killer JOURNAL --file PATH PROGRAM: ends PROGRAM as soon as the
// file PATH exists, the moment its copy begins: a journal line written after
// its step instead of before would then be missing.
// Exit codes: 0 ended as asked, 3 the program ended by itself first,
// 4 nothing happened within five minutes (the program is ended), 2 usage.
#include <windows.h>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

int AnnouncedFiles(const wchar_t* journal) {
    HANDLE file = ::CreateFileW(journal, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    std::string text;
    char chunk[65536];
    DWORD got = 0;
    while (::ReadFile(file, chunk, sizeof(chunk), &got, nullptr) && got > 0) text.append(chunk, got);
    ::CloseHandle(file);
    int count = 0;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        if (text.compare(start, 8, "replace\t") == 0 || text.compare(start, 4, "add\t") == 0) ++count;
        start = end + 1;
    }
    return count;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool by_file = argc == 5 && std::wcscmp(argv[2], L"--file") == 0;
    if (argc != 4 && !by_file) return 2;
    const int wanted = by_file ? 0 : _wtoi(argv[2]);
    std::wstring command = L"\"" + std::wstring(argv[argc - 1]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 2;
    ::CloseHandle(process.hThread);
    const DWORD deadline = ::GetTickCount() + 300000;
    for (;;) {
        const int seen = AnnouncedFiles(argv[1]);
        const bool due = by_file ? ::GetFileAttributesW(argv[3]) != INVALID_FILE_ATTRIBUTES : seen >= wanted;
        if (due) {
            ::TerminateProcess(process.hProcess, 1);
            ::WaitForSingleObject(process.hProcess, INFINITE);
            std::printf("%d\n", seen);
            return 0;
        }
        if (::WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) return 3;
        if (static_cast<int>(::GetTickCount() - deadline) > 0) {
            ::TerminateProcess(process.hProcess, 1);
            return 4;
        }
    }
}
