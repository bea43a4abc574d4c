// The registration of the suite's automation server that the completion step
// relies on: written directly, or by the service stub standing in for a
// moment in place of the suite's executable.
#pragma once
#include <windows.h>
#include <string>

// suite_executable: the path the suite's main executable has (or will have).
// Direct registration for an administrator and before Windows Vista; the stub
// otherwise.
void DeployServiceStub(const std::wstring& suite_executable);

// The two branches, called by DeployServiceStub and by tests.

// The keys below HKEY_CLASSES_ROOT that may hold the server command line.
extern const wchar_t kNativeServerKey[];
extern const wchar_t kFallbackServerKey[];

// The quoted path + " -nodefault -nologo" as the default value of the
// native key, or of the fallback key when the native one can be neither
// opened nor created. False when neither could be written.
bool RegisterServerDirectly(const std::wstring& suite_executable, const wchar_t* native_key = kNativeServerKey,
                            const wchar_t* fallback_key = kFallbackServerKey);

// How long the stub may take to register itself before it is ended. It
// normally needs well under a second; a stub still running when the limit
// is reached is ended, so that it can be deleted and the suite's executable
// put back under its name.
constexpr DWORD kStubWaitMillis = 60000;

// Puts the stub of resource 134 (type "ZIP", in `resources`; nullptr: this
// program) in place of the suite's "zentor.exe", runs it with " /regserver",
// deletes it and puts the suite's executable back. On every way out the
// suite's executable is under its own name again. False when the stub could
// not be written out, unpacked or started.
bool RegisterThroughStub(const std::wstring& suite_executable, HMODULE resources = nullptr,
                         DWORD wait_millis = kStubWaitMillis);
