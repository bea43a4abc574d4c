/*
 * Starts helper programs out of sight and waits for them, either for a bounded time or until they
 * end while the calling thread keeps dispatching its messages. CChildProcess owns the process and
 * thread handles from one start. RunHidden, RunDispatching and RegisterLibrary each wrap a start
 * and a wait on a local object, whose handles close when it leaves scope.
 */
#include "updater/system/child_process.h"

#include <vector>
#include "updater/app/log.h"
#include "updater/system/registry_view.h"

bool CChildProcess::Start(const std::wstring& command_line, ChildWindow window) {
    // A second start on the same object first drops the handles of the previous child.
    Close();
    STARTUPINFOW startup{};
    DWORD flags = 0;
    // Only kHidden fills in the start-up information; kNoConsole passes CREATE_NO_WINDOW instead.
    if (window == ChildWindow::kHidden) {
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
    } else {
        flags = CREATE_NO_WINDOW;
    }
    // CreateProcessW may write into the command line, so it gets a copy.
    std::vector<wchar_t> line(command_line.begin(), command_line.end());
    line.push_back(L'\0');
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &info)) {
        Log(L"process not started (error %lu): %ls", ::GetLastError(), command_line.c_str());
        return false;
    }
    Log(L"process %lu started: %ls", info.dwProcessId, command_line.c_str());
    process_.Reset(info.hProcess);
    thread_.Reset(info.hThread);
    return true;
}

bool CChildProcess::Wait(DWORD millis) const {
    if (!IsStarted()) return true;
    return ::WaitForSingleObject(process_.Get(), millis) == WAIT_OBJECT_0;
}

void CChildProcess::WaitDispatching(DWORD slice_millis) const {
    if (!IsStarted()) return;
    HANDLE process = process_.Get();
    bool quit_seen = false;
    int quit_code = 0;
    for (;;) {
        // MWMO_INPUTAVAILABLE also wakes for messages that were already in the
        // queue when the wait began, not only for new ones.
        DWORD woken = ::MsgWaitForMultipleObjectsEx(1, &process, slice_millis, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        // The process handle is object 0, so WAIT_OBJECT_0 means the child ended. A failed wait
        // also ends the loop rather than spinning.
        if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED) break;
        if (woken != WAIT_OBJECT_0 + 1) continue;  // the slice ran out: wait again
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT is held back rather than dispatched, so the wait goes on until the child
            // ends. Only the last quit code seen is kept.
            if (msg.message == WM_QUIT) {
                quit_seen = true;
                quit_code = static_cast<int>(msg.wParam);
                continue;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    // A quit request belongs to the thread's own message loop: hand it back.
    if (quit_seen) ::PostQuitMessage(quit_code);
}

void CChildProcess::Close() {
    process_.Reset();
    thread_.Reset();
}

bool RunHidden(const std::wstring& command_line, DWORD wait_millis) {
    CChildProcess child;
    if (!child.Start(command_line, ChildWindow::kNoConsole)) return false;
    // A timeout is logged but still counts as success; the child runs on after its handles close.
    if (!child.Wait(wait_millis)) Log(L"process still running after %lu ms, not waited for", wait_millis);
    return true;
}

bool RunDispatching(const std::wstring& command_line, ChildWindow window, DWORD slice_millis) {
    CChildProcess child;
    if (!child.Start(command_line, window)) return false;
    child.WaitDispatching(slice_millis);
    return true;
}

bool RegisterLibrary(const std::wstring& library_path) {
    Log(L"registration: %ls", library_path.c_str());
    // The quotes keep a library path that contains spaces as one argument.
    return RunHidden(RegistrationToolPath() + L" /s \"" + library_path + L"\"", 3000);
}
