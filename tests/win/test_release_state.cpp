// The newest accepted release time: read back as written, and a file that is
// not one line of that form counts as none, reported as damaged.
#include <gtest/gtest.h>

#include <windows.h>
#include <string>
#include "core/release_manifest.h"
#include "tests/win/support/scratch.h"
#include "updater/net/release_state.h"

using testing_support::CScratchFolder;
using testing_support::WriteBytes;

namespace {

TEST(ReleaseState, ReadsBackWhatItWroteAndReplacesIt) {
    CScratchFolder scratch;
    const std::wstring path = scratch / L"release-signing.state";
    bool damaged = true;
    EXPECT_FALSE(ReadNewestAccepted(path, damaged).has_value());
    EXPECT_FALSE(damaged) << "no file yet is no damage";
    const int64_t first = *core::ParseUtcTime("2026-12-13T10:00:00Z");
    ASSERT_TRUE(WriteNewestAccepted(path, first));
    ASSERT_TRUE(WriteNewestAccepted(path, first + 60));
    EXPECT_EQ(first + 60, ReadNewestAccepted(path, damaged));
    EXPECT_FALSE(damaged);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((path + L".new").c_str())) << "nothing left beside it";
}

TEST(ReleaseState, AFileOfAnotherFormIsDamaged) {
    const char* texts[] = {
        "",
        "newest-accepted 2026-12-13T10:00:00Z",          // cut before its end
        "newest-accepted 2026-12-13T10:00:00Z\n\n",
        "newest-accepted 2026-13-13T10:00:00Z\n",
        "newest-accepted  2026-12-13T10:00:00\n",
        "oldest-accepted 2026-12-13T10:00:00Z\n",
    };
    CScratchFolder scratch;
    const std::wstring path = scratch / L"release-signing.state";
    for (const char* text : texts) {
        WriteBytes(path, text);
        bool damaged = false;
        EXPECT_FALSE(ReadNewestAccepted(path, damaged).has_value()) << text;
        EXPECT_TRUE(damaged) << text;
    }
}

}  // namespace
