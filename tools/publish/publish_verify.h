// "pellwick-publish verify": checks a published tree the way the updater
// will read it.
#pragma once
#include "tools/publish/command_line.h"

namespace publish {

// Returns the exit code (exit_codes.h).
int RunVerify(const CCommandLine& line);

}  // namespace publish
