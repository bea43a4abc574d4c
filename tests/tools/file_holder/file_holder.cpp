// file_holder PATH: opens PATH for reading with no sharing, so that no other
// process may write, replace or delete it, and keeps it open until the
// process is ended. Exit code 1 when the file cannot be opened.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    HANDLE file = ::CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    ::Sleep(INFINITE);
    return 0;
}
