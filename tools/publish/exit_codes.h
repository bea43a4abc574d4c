// Exit codes that scripts may rely on; the usage text lists them.
#pragma once

namespace publish {

constexpr int kExitOk = 0;
constexpr int kExitProblems = 1;     // verify found problems
// bad arguments; an unusable --version, --core, --ini, --sign or --key; a key
// that keygen would overwrite; keygen or --sign in the Windows build
constexpr int kExitUsage = 2;
constexpr int kExitIo = 3;           // a file or folder could not be read or written
constexpr int kExitUnpublishable = 4;  // the release holds names the updater cannot fetch
constexpr int kExitBusy = 5;         // another run is publishing into the output folder

}  // namespace publish
