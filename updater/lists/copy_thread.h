// The copy of the downloaded tree onto the installed suite, as a worker thread.
#pragma once
#include <windows.h>

// Thread procedure; param is the CUpdateState. Copies install_dir +
// "brivanta\" onto suite_root with progress, clears the detail line, then
// stores the outcome in g_copy_result last: 1 copied, 2 failed (no suite
// folder to copy onto, a plain file left out of the download, so that
// nothing was copied, or the copy raised).
UINT CopyThread(void* param);
