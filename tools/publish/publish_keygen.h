// "pellwick-publish keygen DIR": a new release signing key pair.
#pragma once
#include "tools/publish/command_line.h"

namespace publish {

int RunKeygen(const CCommandLine& line);

}  // namespace publish
