#include "updater/system/stub_deployment.h"

#include "core/paths.h"
#include "framework/file.h"
#include "framework/handle.h"
#include "updater/archive/extract_all.h"
#include "updater/system/administrator.h"
#include "updater/system/child_process.h"
#include "updater/system/registry_view.h"
#include "updater/system/resource_file.h"
#include "updater/system/windows_version.h"

const wchar_t kNativeServerKey[] = L"CLSID\\{F85C1278-E473-4da2-88DF-3CF29A31FFD0}\\LocalServer32";
const wchar_t kFallbackServerKey[] = L"Wow6432Node\\CLSID\\{F85C1278-E473-4da2-88DF-3CF29A31FFD0}\\LocalServer32";

namespace {

const int kStubPackage = 134;
// A stub that was ended has to be gone before its file can be deleted.
const DWORD kEndedStubMillis = 5000;

LSTATUS OpenOrCreate(const wchar_t* key_name, fw::CRegKey* key) {
    const REGSAM access = KEY_READ | KEY_WRITE | ClassRegistrationView(key_name);
    LSTATUS status = key->Open(HKEY_CLASSES_ROOT, key_name, access);
    if (status != ERROR_SUCCESS) status = key->Create(HKEY_CLASSES_ROOT, key_name, access);
    return status;
}

// The suite's executable, moved aside while the stub stands in for it, comes
// back under its own name when this ends, whichever way out is taken.
class CStubPlacement {
public:
    explicit CStubPlacement(const std::wstring& folder)
        : executable_(folder + L"\\zentor.exe"), backup_(folder + L"\\zentor_bak.exe") {}
    CStubPlacement(const CStubPlacement&) = delete;
    CStubPlacement& operator=(const CStubPlacement&) = delete;
    ~CStubPlacement() {
        if (stub_placed_) ::DeleteFileW(executable_.c_str());
        // Also a backup left by an earlier run that ended in the middle: it
        // is the suite's executable.
        if (fw::FileExists(backup_) && !fw::PathExists(executable_)) ::MoveFileW(backup_.c_str(), executable_.c_str());
    }

    // False when the suite's executable is there and cannot be moved aside:
    // the stub must then not be unpacked over it. A stale backup is replaced.
    bool MoveSuiteAside() {
        if (!fw::PathExists(executable_)) return true;
        return ::MoveFileExW(executable_.c_str(), backup_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    }
    // From now on "zentor.exe" is the stub (or a part of it) and goes at the end.
    void StubPlaced() { stub_placed_ = true; }
    const std::wstring& Executable() const { return executable_; }

private:
    std::wstring executable_;
    std::wstring backup_;
    bool stub_placed_ = false;
};

}  // namespace

bool RegisterServerDirectly(const std::wstring& suite_executable, const wchar_t* native_key,
                            const wchar_t* fallback_key) {
    // Quoted: unquoted, a blank in the path ("X:\Brivanta 5\...") makes
    // Windows try "X:\Brivanta.exe" first when it starts the server.
    const std::wstring value = L"\"" + suite_executable + L"\" -nodefault -nologo";
    fw::CRegKey key;
    if (OpenOrCreate(native_key, &key) != ERROR_SUCCESS && OpenOrCreate(fallback_key, &key) != ERROR_SUCCESS)
        return false;
    return ::RegSetValueExW(key.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool RegisterThroughStub(const std::wstring& suite_executable, HMODULE resources, DWORD wait_millis) {
    const std::wstring folder = core::CutAtLastBackslash(suite_executable);
    const std::wstring package = folder + L"\\zentor.zip";
    CStubPlacement placement(folder);
    if (!placement.MoveSuiteAside()) return false;

    if (!WriteResourceFile(resources, kStubPackage, L"ZIP", package)) return false;
    placement.StubPlaced();
    ArchiveResult unpacked = ExtractAll(package, folder);
    ::DeleteFileW(package.c_str());
    if (unpacked != kArchiveOk) return false;

    CChildProcess stub;
    // Quoted: unquoted, a path with blanks ("c:\\Brivanta 5\\...") would run
    // "c:\\Brivanta.exe" first if anyone had put one there.
    if (!stub.Start(L"\"" + placement.Executable() + L"\" /regserver", ChildWindow::kNoConsole)) return false;
    // A stub still running could not be deleted, and the suite's executable
    // could not come back.
    if (!stub.Wait(wait_millis)) {
        ::TerminateProcess(stub.Process(), 1);
        stub.Wait(kEndedStubMillis);
    }
    return true;
}

void DeployServiceStub(const std::wstring& suite_executable) {
    if (IsVistaOrLater() == 0 || IsAdministrator())
        RegisterServerDirectly(suite_executable);
    else
        RegisterThroughStub(suite_executable);
}
