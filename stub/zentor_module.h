// Zentor's module: what the stub does with its command line. It registers the
// suite's automation class for the current user (naming its own path), its
// application identifier and its type library, installs or removes its
// service, or runs as a server that has nothing to serve.
#pragma once
#include <windows.h>
#include <string>

class CZentorModule {
public:
    // The process exit code: the result of a registration switch (0 on
    // success), or of the run without one.
    int Main(HINSTANCE instance, const std::wstring& command_line);

private:
    HRESULT RegisterServer(bool as_service);
    HRESULT UnregisterServer();
    int Run();
    HRESULT RunScript(bool registering);

    HINSTANCE instance_ = nullptr;
    std::wstring service_name_;
    std::wstring module_path_;
};

extern CZentorModule g_module;
