#include "updater/system/registration.h"

#include <windows.h>
#include <string>
#include "core/paths.h"
#include "updater/system/child_process.h"
#include "updater/system/suite_location.h"
#include "updater/system/windows_version.h"

namespace {

const wchar_t kFailureText[] = L"控件Tessaly.dll注册失败,请确认是否有权限注册";
const wchar_t kFailureCaption[] = L"提示";

// A library loaded into this process, unloaded when the object goes.
class CLibrary {
public:
    explicit CLibrary(const std::wstring& path) : module_(::LoadLibraryW(path.c_str())) {}
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;
    ~CLibrary() {
        if (module_) ::FreeLibrary(module_);
    }
    bool IsLoaded() const { return module_ != nullptr; }

    // Calls the library's DllRegisterServer; false when it has none or the
    // call returns a failure.
    bool RegisterServer() const {
        using RegisterServerFunction = HRESULT(STDAPICALLTYPE*)();
        FARPROC found = module_ ? ::GetProcAddress(module_, "DllRegisterServer") : nullptr;
        if (!found) return false;
        // Through void*: a cast between unrelated function types draws a warning.
        return SUCCEEDED(reinterpret_cast<RegisterServerFunction>(reinterpret_cast<void*>(found))());
    }

private:
    HMODULE module_;
};

}  // namespace

bool RegisterComponents(const CUpdateState& state, CProgressDisplay& display) {
    return RegisterComponents(IsWindows64Bit(), state.need_warning, display);
}

bool RegisterComponents(bool windows_64bit, int need_warning, CProgressDisplay& display) {
    // The path counts even when zentor.exe itself is missing: the libraries
    // may be there.
    std::wstring suite_executable;
    FindSuiteExecutable(suite_executable);
    if (suite_executable.find(L'\\') == std::wstring::npos) return false;
    const std::wstring program = core::CutAtLastBackslash(suite_executable);

    CLibrary(program + L"\\Orbinet.dll").RegisterServer();

    const std::wstring tessaly = program + L"\\Tessaly.dll";
    RegisterLibrary(tessaly);
    if (!CLibrary(tessaly).RegisterServer() && (need_warning == 2 || need_warning == 3))
        display.ShowOwnerlessMessage(kFailureText, kFailureCaption, MB_OK);

    if (windows_64bit) {
        RegisterLibrary(program + L"\\Tessaly_X64.dll");
        RegisterLibrary(program + L"\\Orbinet_x64.dll");
    }
    return true;
}
