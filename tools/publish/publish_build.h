// "pellwick-publish build": the update server's content from a release.
#pragma once
#include "tools/publish/command_line.h"

namespace publish {

// Returns the exit code (exit_codes.h); raises CIoError on a read or write failure.
int RunBuild(const CCommandLine& line);

}  // namespace publish
