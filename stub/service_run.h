// Running as a Windows service: the dispatcher, the service entry and its
// control handler.
#pragma once
#include <windows.h>
#include <string>

// Hands the process to the service control manager with the single service
// `name` and returns the service's exit code, or the dispatcher's error when
// the process was not started by the service control manager.
DWORD RunAsService(const std::wstring& name);
