// The proof that an installed suite works: its automation server starts.
#pragma once
#include <oaidl.h>
#include "framework/com.h"

// Creates the suite's automation object ({F85C1278-E473-4da2-88DF-3CF29A31FFD0})
// for IDispatch in any server context; empty when it cannot be created. COM
// must be initialised on the calling thread.
fw::CComRef<IDispatch> CreateSuiteServer();
