// Registration of the suite's control libraries with COM after an
// installation or update.
#pragma once
#include "updater/app/update_state.h"
#include "updater/ui/progress_display.h"

// Registers the libraries of the Program folder that the suite's class
// registration names: "Orbinet.dll" loaded into this process, "Tessaly.dll"
// through the system's registration tool and then loaded into this process,
// and on 64-bit Windows "Tessaly_X64.dll" and "Orbinet_x64.dll" through the
// tool, each tool run waited for at most 3000 ms. A failed in-process
// registration of "Tessaly.dll" is reported in a message box when
// state.need_warning is 2 or 3. False, with nothing loaded or started, when
// no suite executable path can be determined; true otherwise, whatever the
// single registrations did.
bool RegisterComponents(const CUpdateState& state, CProgressDisplay& display);

// The same for the Windows bitness given rather than this Windows' own.
bool RegisterComponents(bool windows_64bit, int need_warning, CProgressDisplay& display);
