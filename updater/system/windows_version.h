// What the updater needs to know about the Windows it runs on.
#pragma once

// 1 when the major version of Windows is 6 (Vista) or higher, 0 when it is
// lower, -1 when the version cannot be read.
int IsVistaOrLater();

// True on 64-bit Windows. The shipped 32-bit program asks IsWow64Process
// (looked up by name, since it may be missing); a missing or failing function
// counts as 32-bit Windows. A 64-bit build runs on 64-bit Windows by
// definition and answers true, so that it does what the shipped program does
// there. Every caller that chooses by bitness asks this one function.
bool IsWindows64Bit();
