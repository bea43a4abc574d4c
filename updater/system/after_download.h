// The step after the last download: a new installation gets the runtime
// prerequisite and its server registration at once, an installed suite gets
// the copy and runtime threads that timer 2 waits for.
#pragma once

class CUpdateState;

// Called once per run on the thread that finished the downloads. Its texts go
// into the value column of status row 3.
void AfterDownload(CUpdateState& state);
