#include "stub/zentor_module.h"

#include <objbase.h>
#include "core/stub_switches.h"
#include "framework/com.h"
#include "framework/handle.h"
#include "stub/registry_script_runner.h"
#include "stub/resource.h"
#include "stub/service_control.h"
#include "stub/service_run.h"
#include "stub/type_library.h"
#include "stub/zentor_server.h"

CZentorModule g_module;

namespace {

const wchar_t kZentorAppId[] = L"{3DA3043C-9312-4D0E-89D7-EC34FFE7A74D}";
const wchar_t kLocalService[] = L"LocalService";

std::wstring ModulePath() {
    std::wstring path(32768, L'\0');
    DWORD length = ::GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    path.resize(length);
    return path;
}

std::wstring LoadText(HINSTANCE instance, UINT id) {
    wchar_t text[256] = {};
    ::LoadStringW(instance, id, text, 256);
    return text;
}

// HKEY_CLASSES_ROOT\AppID\{id}, created when asked; not rewritten for the
// current user.
HRESULT OpenAppIdKey(bool create, fw::CRegKey* key) {
    fw::CRegKey all;
    LSTATUS status = all.Open(HKEY_CLASSES_ROOT, L"AppID", KEY_WRITE);
    if (status == ERROR_SUCCESS)
        status = create ? key->Create(all.Get(), kZentorAppId, KEY_WRITE) : key->Open(all.Get(), kZentorAppId, KEY_WRITE);
    return HRESULT_FROM_WIN32(status);
}

}  // namespace

int CZentorModule::Main(HINSTANCE instance, const std::wstring& command_line) {
    instance_ = instance;
    service_name_ = LoadText(instance, IDS_SERVICENAME);
    module_path_ = ModulePath();
    switch (core::FindStubSwitch(command_line)) {
        case core::StubSwitch::kRegServer:
        case core::StubSwitch::kRegServerPerUser:
            return RegisterServer(false);
        case core::StubSwitch::kUnregServer:
        case core::StubSwitch::kUnregServerPerUser:
            return UnregisterServer();
        case core::StubSwitch::kService:
            return RegisterServer(true);
        case core::StubSwitch::kNone:
            break;
    }
    return Run();
}

HRESULT CZentorModule::RunScript(bool registering) {
    core::ScriptReplacements replacements = {{L"MODULE", L"\"" + module_path_ + L"\""}, {L"APPID", kZentorAppId}};
    return RunRegistryScript(instance_, IDR_ZENTOR, replacements, registering);
}

// Each step that fails ends the registration with its error; what earlier
// steps wrote stays.
HRESULT CZentorModule::RegisterServer(bool as_service) {
    if (!UninstallService(service_name_)) return E_FAIL;
    HRESULT hr = RunScript(true);
    if (FAILED(hr)) return hr;
    fw::CRegKey app_id;
    hr = OpenAppIdKey(true, &app_id);
    if (FAILED(hr)) return hr;
    ::RegDeleteValueW(app_id.Get(), kLocalService);
    hr = RegisterTypeLibrary(module_path_);
    if (FAILED(hr) || !as_service) return hr;
    LSTATUS status = ::RegSetValueExW(app_id.Get(), kLocalService, 0, REG_SZ,
                                      reinterpret_cast<const BYTE*>(service_name_.c_str()),
                                      static_cast<DWORD>((service_name_.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    return InstallService(service_name_, module_path_) ? S_OK : E_FAIL;
}

HRESULT CZentorModule::UnregisterServer() {
    HRESULT hr = UnregisterTypeLibrary(module_path_);
    if (FAILED(hr)) return hr;
    if (!UninstallService(service_name_)) return E_FAIL;
    fw::CRegKey app_id;
    hr = OpenAppIdKey(false, &app_id);
    if (FAILED(hr)) return hr;
    ::RegDeleteValueW(app_id.Get(), kLocalService);
    return RunScript(false);
}

// The application identifier's "LocalService" value says whether the stub was
// installed as a service.
int CZentorModule::Run() {
    fw::CRegKey app_id;
    std::wstring key_name = std::wstring(L"AppID\\") + kZentorAppId;
    LSTATUS status = app_id.Open(HKEY_CLASSES_ROOT, key_name.c_str(), KEY_READ);
    if (status != ERROR_SUCCESS) return status;
    bool as_service =
        ::RegQueryValueExW(app_id.Get(), kLocalService, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    app_id.Close();
    if (as_service) return static_cast<int>(RunAsService(service_name_));
    fw::CComApartment apartment(COINIT_APARTMENTTHREADED);
    return RunServer();
}
