// Ending the suite's processes before its files are touched.
#pragma once
#include <initializer_list>

// Terminates every process named "zentor.exe" or "zentor.bin" (letters A to Z
// in any case); true when at least one was found. Waits for them to end
// (kEndWaitMillis at most).
bool KillSuiteProcesses();

constexpr unsigned long kEndWaitMillis = 10000;

// Terminates, with exit code 0, every process whose executable file name
// equals one of names, ignoring the case of A to Z only; true when at least
// one was found. Waits for those it ended to be gone, kEndWaitMillis at most
// for all. Processes that cannot be opened are skipped.
// A caller whose own name matches ends at its own entry of the walk.
bool TerminateProcessesNamed(std::initializer_list<const wchar_t*> names);
