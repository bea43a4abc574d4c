// The stub as a COM server.
#pragma once
#include <windows.h>

// Registers the module's class objects and serves them until the last one is
// released. The stub exposes no class: nothing is registered, no client can
// reach it, and the server ends at once.
inline HRESULT RunServer() { return S_OK; }
