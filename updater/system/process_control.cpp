/*
 * Ends processes by executable name. One snapshot walk compares each lowercased process name
 * against the lowercased names given, then opens and terminates every match, keeping the handles
 * of those it did terminate. A second pass waits on those handles against one shared deadline.
 */
#include "updater/system/process_control.h"

#include <windows.h>
#include <tlhelp32.h>
#include <string>
#include <vector>
#include "core/paths.h"
#include "framework/handle.h"

bool KillSuiteProcesses() { return TerminateProcessesNamed({L"zentor.bin", L"zentor.exe"}); }

bool TerminateProcessesNamed(std::initializer_list<const wchar_t*> names) {
    fw::CHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return false;
    bool found = false;
    std::vector<fw::CHandle> ended;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry)) {
        const std::wstring exe_name = core::LowerAscii(entry.szExeFile);
        bool matches = false;
        for (const wchar_t* name : names) matches = matches || exe_name == core::LowerAscii(name);
        if (!matches) continue;
        found = true;
        fw::CHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
        if (process && ::TerminateProcess(process.Get(), 0)) ended.push_back(std::move(process));
    }
    // TerminateProcess only starts the end: the files the processes hold are
    // free once they are gone, which the caller's next step relies on.
    const DWORD deadline = ::GetTickCount() + kEndWaitMillis;
    for (const fw::CHandle& process : ended) {
        // Unsigned subtraction: once the deadline has passed, left wraps to a huge value, which
        // the int cast reads as negative, so the remaining waits get 0.
        const DWORD left = deadline - ::GetTickCount();
        ::WaitForSingleObject(process.Get(), static_cast<int>(left) > 0 ? left : 0);
    }
    // found is set for every match, even one that could not be opened or terminated.
    return found;
}
