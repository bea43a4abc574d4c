// The copy of the downloaded tree onto the installed suite, as a worker thread.
#pragma once
#include <windows.h>

// Thread procedure; param is the CUpdateState. Places install_dir +
// "brivanta\" onto suite_root as one transaction (state.placement) with
// progress, then stores the outcome in g_copy_result last: 1 every file
// placed (the placement stays open for the verification; the detail line is
// cleared), 2 failed with the suite as it was: no suite folder to copy onto,
// no room or no journal for the placement (nothing placed), or a file that
// could not be placed (every file put back; the detail line says so).
UINT CopyThread(void* param);
