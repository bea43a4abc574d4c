// The type library that this module carries as resource "TYPELIB" 1.
#pragma once
#include <windows.h>
#include <string>

// Registered for the current user when the system has the per-user
// functions, machine-wide otherwise.
HRESULT RegisterTypeLibrary(const std::wstring& module_path);
// A library that is not registered counts as unregistered.
HRESULT UnregisterTypeLibrary(const std::wstring& module_path);
