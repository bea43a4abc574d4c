#include "stub/service_run.h"

#include <objbase.h>
#include <atomic>
#include "framework/com.h"
#include "stub/zentor_server.h"

namespace {

// The service control manager calls back without a context argument.
std::wstring g_service_name;
SERVICE_STATUS_HANDLE g_status_handle = nullptr;
SERVICE_STATUS g_status{};
DWORD g_service_thread = 0;
std::atomic<bool> g_service_ran{false};

void LogEvent(const wchar_t* text) {
    HANDLE source = ::RegisterEventSourceW(nullptr, g_service_name.c_str());
    if (!source) return;
    const wchar_t* strings[1] = {text};
    ::ReportEventW(source, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
    ::DeregisterEventSource(source);
}

void SetState(DWORD state) {
    g_status.dwCurrentState = state;
    ::SetServiceStatus(g_status_handle, &g_status);
}

void WINAPI ControlHandler(DWORD control) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
            SetState(SERVICE_STOP_PENDING);
            ::PostThreadMessageW(g_service_thread, WM_QUIT, 0, 0);
            break;
        case SERVICE_CONTROL_PAUSE:
        case SERVICE_CONTROL_CONTINUE:
        case SERVICE_CONTROL_INTERROGATE:
        case SERVICE_CONTROL_SHUTDOWN:
            break;
        default:
            LogEvent(L"Bad service request");
    }
}

void WINAPI ServiceMain(DWORD, LPWSTR*) {
    g_service_ran = true;
    g_status_handle = ::RegisterServiceCtrlHandlerW(g_service_name.c_str(), ControlHandler);
    if (!g_status_handle) {
        LogEvent(L"Handler not installed");
        return;
    }
    g_service_thread = ::GetCurrentThreadId();
    g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    g_status.dwControlsAccepted = SERVICE_ACCEPT_STOP;
    SetState(SERVICE_START_PENDING);
    {
        fw::CComApartment apartment(COINIT_APARTMENTTHREADED);
        g_status.dwWin32ExitCode = static_cast<DWORD>(RunServer());
    }
    SetState(SERVICE_STOPPED);
    LogEvent(L"Service stopped");
}

}  // namespace

DWORD RunAsService(const std::wstring& name) {
    g_service_name = name;
    SERVICE_TABLE_ENTRYW table[] = {{&g_service_name[0], ServiceMain}, {nullptr, nullptr}};
    if (!::StartServiceCtrlDispatcherW(table)) return ::GetLastError();
    // A dispatcher that returns without ever starting the service was not
    // started for it: Wine lets a process not started by the service manager
    // reach the control pipe of another service starting at that moment.
    if (!g_service_ran) return ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
    return g_status.dwWin32ExitCode;
}
