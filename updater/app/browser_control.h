// Start-up registration of the suite's browser control library, which lies
// in the folder above the updater's own.
#pragma once
#include <string>

// The third field of the file's product version (the high word of its least
// significant double word); 3000 for a file without a version resource.
int ProductBuildField(const std::wstring& path);

// Registers parent_folder\Tessaly.dll, and Tessaly_X64.dll beside it, when
// the first exists and its build field is above 2011. Sets
// g_tessaly_registered when it does.
void RegisterBrowserControl(const std::wstring& parent_folder);
