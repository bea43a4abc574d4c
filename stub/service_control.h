// Installing and removing the stub's Windows service. Failures are shown in a
// message box captioned with the service name, as the service tools expect.
#pragma once
#include <string>

// True when the service control manager opens with full access and knows
// the service. An ordinary user cannot open it so: nothing counts as installed.
bool IsServiceInstalled(const std::wstring& name);
// Own process, started on demand, normal error control, depending on RPCSS.
// True when it is installed now.
bool InstallService(const std::wstring& name, const std::wstring& module_path);
// Stops and deletes the service; true when no service of the name is left.
bool UninstallService(const std::wstring& name);
