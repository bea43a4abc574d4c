// Ending the suite's processes before its files are touched.
#pragma once

// Terminates every process named "zentor.exe" or "zentor.bin" (letters A to Z
// in any case); true when at least one was found. Does not wait.
bool KillSuiteProcesses();
