// The tool's own folder inside OUT_DIR, beside software/: the lock that keeps
// two runs apart and the staging area of a build. No release file is ever
// written there, so its names cannot clash with a release's.
#pragma once

namespace publish {

constexpr wchar_t kToolFolder[] = L".pellwick-publish";
constexpr wchar_t kLockFile[] = L"lock";
// The new tree while it is built; after the switch, the tree it replaced.
constexpr wchar_t kStagingFolder[] = L"staging";
// Where the old tree waits for a moment when the system cannot exchange two
// folders in one step.
constexpr wchar_t kReplacedFolder[] = L"replaced";

}  // namespace publish
