// The account this process runs as.
#pragma once
#include <windows.h>
#include <vector>

// Its SID, from the process token; empty when the token cannot be read.
std::vector<BYTE> CurrentUserSid();
