// Zentor.exe entry point.
#include <windows.h>
#include "stub/zentor_module.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR command_line, int) {
    return g_module.Main(instance, command_line ? command_line : L"");
}
