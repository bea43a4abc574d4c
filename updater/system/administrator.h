// Whether the updater may change what only administrators may change.
#pragma once
#include <windows.h>

// True when the calling thread's access token passes an access check that
// only members of the local Administrators group pass. The thread impersonates
// its own process for the check; every way out ends the impersonation and
// frees what the check took.
bool IsAdministrator();

// The check itself, on an impersonation token open for querying: access 1
// (read) asked of a security descriptor that allows rights 3 to the built-in
// Administrators group only.
bool PassesAdministratorCheck(HANDLE token);
