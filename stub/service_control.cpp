#include "stub/service_control.h"

#include <windows.h>

namespace {

class CServiceHandle {
public:
    explicit CServiceHandle(SC_HANDLE handle) : handle_(handle) {}
    CServiceHandle(const CServiceHandle&) = delete;
    CServiceHandle& operator=(const CServiceHandle&) = delete;
    ~CServiceHandle() {
        if (handle_) ::CloseServiceHandle(handle_);
    }
    SC_HANDLE Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    SC_HANDLE handle_;
};

void ShowFailure(const std::wstring& name, const wchar_t* text) {
    ::MessageBoxW(nullptr, text, name.c_str(), MB_OK);
}

}  // namespace

bool IsServiceInstalled(const std::wstring& name) {
    CServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) return false;
    CServiceHandle service(::OpenServiceW(manager.Get(), name.c_str(), SERVICE_QUERY_CONFIG));
    return static_cast<bool>(service);
}

bool InstallService(const std::wstring& name, const std::wstring& module_path) {
    if (IsServiceInstalled(name)) return true;
    CServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) {
        ShowFailure(name, L"Could not open Service Manager");
        return false;
    }
    std::wstring command = L"\"" + module_path + L"\"";
    CServiceHandle service(::CreateServiceW(manager.Get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                            SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                            command.c_str(), nullptr, nullptr, L"RPCSS\0", nullptr, nullptr));
    if (!service) {
        ShowFailure(name, L"Could not start service");
        return false;
    }
    return true;
}

bool UninstallService(const std::wstring& name) {
    if (!IsServiceInstalled(name)) return true;
    CServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) {
        ShowFailure(name, L"Could not open Service Manager");
        return false;
    }
    CServiceHandle service(::OpenServiceW(manager.Get(), name.c_str(), SERVICE_STOP | DELETE));
    if (!service) {
        ShowFailure(name, L"Could not open service");
        return false;
    }
    SERVICE_STATUS status{};
    if (!::ControlService(service.Get(), SERVICE_CONTROL_STOP, &status)) {
        DWORD error = ::GetLastError();
        bool stopping = error == ERROR_SERVICE_CANNOT_ACCEPT_CTRL && status.dwCurrentState == SERVICE_STOP_PENDING;
        // Deleting still works on a running service: it goes when it stops.
        if (error != ERROR_SERVICE_NOT_ACTIVE && !stopping) ShowFailure(name, L"Could not stop service");
    }
    if (!::DeleteService(service.Get())) {
        ShowFailure(name, L"Could not delete service");
        return false;
    }
    return true;
}
