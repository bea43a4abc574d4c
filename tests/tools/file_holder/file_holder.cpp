// file_holder PATH: opens PATH for reading with no sharing, so that no other
// process may write, replace or delete it, and keeps it open until the
// process is ended. Exit code 1 when the file cannot be opened.
//
// file_holder --scanner PATH: as a virus scanner or backup agent holds a file
// that another program writes: waits until PATH exists, then opens it for
// reading with read and write sharing but no delete sharing, so that it can
// be neither deleted nor renamed while held.
#include <windows.h>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    const bool scanner = argc == 3 && std::wcscmp(argv[1], L"--scanner") == 0;
    if (argc != 2 && !scanner) return 2;
    const wchar_t* path = argv[argc - 1];
    HANDLE file = INVALID_HANDLE_VALUE;
    if (scanner) {
        while (file == INVALID_HANDLE_VALUE) {
            file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
            if (file == INVALID_HANDLE_VALUE) ::Sleep(5);
        }
    } else {
        file = ::CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) return 1;
    ::Sleep(INFINITE);
    return 0;
}
