#include "updater/system/child_process.h"

#include <vector>
#include "framework/handle.h"

bool RunHidden(const std::wstring& command_line, DWORD wait_millis) {
    STARTUPINFOW startup{};
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command line, so it gets a copy.
    std::vector<wchar_t> line(command_line.begin(), command_line.end());
    line.push_back(L'\0');
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &info))
        return false;
    fw::CHandle process(info.hProcess);
    fw::CHandle thread(info.hThread);
    ::WaitForSingleObject(process.Get(), wait_millis);
    return true;
}

bool RegisterLibrary(const std::wstring& library_path) {
    wchar_t system_folder[MAX_PATH] = {};
    ::GetSystemDirectoryW(system_folder, MAX_PATH);
    return RunHidden(std::wstring(system_folder) + L"\\regsvr32.exe /s \"" + library_path + L"\"", 3000);
}
