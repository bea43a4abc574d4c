// Which registry view holds the suite's class registration.
//
// The shipped updater is a 32-bit program. On 64-bit Windows the system shows
// it the 32-bit view of HKCR\CLSID, stored under HKCR\Wow6432Node\CLSID, and
// a path that already names "Wow6432Node" reaches that same stored key (it is
// not redirected a second time). A 64-bit build (the one the tests run, always
// on 64-bit Windows) must read and write what the shipped program does, so it
// asks for the 32-bit view itself. A path that names "Wow6432Node" is opened
// without a view flag: a 64-bit process then takes it literally, whereas
// Wine's 32-bit view would read it as Wow6432Node\Wow6432Node.
#pragma once
#include <windows.h>

// Extra access flags for a key below HKEY_CLASSES_ROOT that holds (or, like
// "CLSID", contains) the suite's class registration; sub_key is the path
// below HKEY_CLASSES_ROOT that is about to be opened.
REGSAM ClassRegistrationView(const wchar_t* sub_key);
