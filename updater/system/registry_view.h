// Which registry view holds the keys of the suite that the updater reads and
// writes: the class registration below HKEY_CLASSES_ROOT (the class keys and
// their raw LocalServer32 value) and the list of installed programs below
// HKEY_LOCAL_MACHINE; and which registration tool it starts (at the end).
//
// The shipped updater is a 32-bit program. On 64-bit Windows the system shows
// it the 32-bit view of HKCR\CLSID and of HKLM\Software, stored under
// "Wow6432Node", and a path that already names "Wow6432Node" reaches that same
// stored key (it is not redirected a second time). A 64-bit build (the one
// the tests run, always on 64-bit Windows) must read and write what the
// shipped program does, so it asks for the 32-bit view itself. A path that
// names "Wow6432Node" is opened literally in the 64-bit view (a 64-bit
// process needs no flag for that, a 32-bit one asks for that view), whereas
// Wine's 32-bit view would read it as Wow6432Node\Wow6432Node.
#pragma once
#include <windows.h>
#include <string>

// Extra access flags for a key below HKEY_CLASSES_ROOT that holds (or, like
// "CLSID", contains) the suite's class registration; sub_key is the path
// below HKEY_CLASSES_ROOT that is about to be opened.
REGSAM ClassRegistrationView(const wchar_t* sub_key);

// The same decision for a key below HKEY_LOCAL_MACHINE (the list of
// installed programs).
REGSAM MachineSoftwareView(const wchar_t* sub_key);

// The folder of class keys that holds the suite's class key, below
// HKEY_CLASSES_ROOT, as the shipped program names it: "Wow6432Node\CLSID" on
// 64-bit Windows, "CLSID" on 32-bit Windows.
const wchar_t* SuiteClassFolder(bool windows_64bit);

// The list of installed programs below HKEY_LOCAL_MACHINE, as the shipped
// program names it on 64-bit and on 32-bit Windows.
const wchar_t* UninstallListKey(bool windows_64bit);

// The registration tool that the shipped program starts: "regsvr32.exe" in
// its system folder. On 64-bit Windows a 32-bit program's system folder is
// the 32-bit one (SysWOW64), so the 64-bit build names that folder itself;
// where it lacks the tool (a Wine prefix without 32-bit support), the
// system's own folder serves.
std::wstring RegistrationToolPath();
// The same rule for any program of the system folder (name: "msiexec.exe"):
// system programs are always started by their full path, never looked up on
// the search path, which begins with the updater's own folder.
std::wstring SystemProgramPath(const wchar_t* name);
