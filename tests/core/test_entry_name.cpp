#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include "core/entry_name.h"

namespace {

struct NameCase {
    std::wstring stored;
    std::wstring sanitised;
    bool safe;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.stored); }

class EntryNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(EntryNameTest, SanitisesAndJudges) {
    const NameCase& c = GetParam();
    std::wstring name = core::SanitiseEntryName(c.stored);
    EXPECT_EQ(c.sanitised, name);
    EXPECT_EQ(c.safe, core::IsEntryNameSafe(name));
}

const std::wstring k259(259, L'n');
const std::wstring k260(260, L'n');

INSTANTIATE_TEST_SUITE_P(
    Table, EntryNameTest,
    ::testing::Values(
        NameCase{L"a/b.txt", L"a/b.txt", true}, NameCase{L"docs/", L"docs/", true},
        NameCase{L"C:/../../Windows/x.dll", L"Windows/x.dll", true},
        NameCase{L"/../../a/b.txt", L"a/b.txt", true}, NameCase{L"\\\\server\\share\\f", L"server\\share\\f", true},
        NameCase{L"x:y:z", L"z", true},
        // The first occurrence is cut, each pattern tried in its order.
        NameCase{L"a/../b\\..\\c", L"c", true}, NameCase{L"a\\../b", L"b", true}, NameCase{L"a/..\\b", L"b", true},
        NameCase{L"a/./b/../c", L"c", true}, NameCase{L"a/b/..", L"a/b/..", true},
        NameCase{L"..a/b", L"..a/b", true}, NameCase{L"a..b/c..", L"a..b/c..", true}, NameCase{L"", L"", true},
        // What the clean-up leaves escaping is refused.
        NameCase{L"../evil.txt", L"../evil.txt", false}, NameCase{L"..\\evil.txt", L"..\\evil.txt", false},
        NameCase{L"a/../../evil.txt", L"../evil.txt", false}, NameCase{L"..", L"..", false},
        NameCase{L"/..", L"..", false}, NameCase{L"C:..", L"..", false},
        NameCase{L"./..", L"./..", false}, NameCase{L"a/../..", L"..", false}, NameCase{L"x/../..", L"..", false},
        NameCase{L"./../x", L"x", true}, NameCase{L"a/b/../../../x", L"x", true},
        NameCase{L"..//x", L"..//x", false},
        // A colon the clean-up leaves would name a stream of a file (hidden
        // data beside it) or a drive.
        NameCase{L"a.txt:stream", L"a.txt:stream", false}, NameCase{L"dir\\C:x", L"dir\\C:x", false},
        NameCase{L"docs/readme.txt::$DATA", L"docs/readme.txt::$DATA", false},
        NameCase{L"dir:x/file.txt", L"dir:x/file.txt", false}, NameCase{L"C:ab:", L"ab:", false},
        // Length: 259 characters pass, 260 do not.
        NameCase{k259, k259, true}, NameCase{k260, k260, false}, NameCase{L"/" + k260, k260, false}));

TEST(EntryNameSafety, RefusesRootedAndDriveNamesGivenDirectly) {
    for (const wchar_t* name : {L"/x", L"\\x", L"C:x", L"C:\\x"}) EXPECT_FALSE(core::IsEntryNameSafe(name)) << name;
}

// Data written to such a name go to the device, wherever the step stands.
TEST(EntryNameSafety, RefusesReservedDeviceNamesAsFileOrFolderStep) {
    const wchar_t* reserved[] = {
        L"NUL", L"nul", L"Con", L"PRN", L"aux", L"COM1", L"com9", L"LPT1", L"lpt9", L"COM0", L"LPT0",
        L"COM\u00B9", L"lpt\u00B3", L"nul.txt", L"AUX.dll", L"con.tar.gz", L"nul.", L"NUL...", L"nul ",
        L"CON. ", L"aux .dll", L"com1 . .", L"nul:", L"NUL:stream",
    };
    for (const wchar_t* step : reserved) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(step)));
        EXPECT_TRUE(core::IsReservedDeviceName(step));
        for (const std::wstring& name : {std::wstring(step), L"docs/" + std::wstring(step),
                                         std::wstring(step) + L"/readme.txt", L"a\\" + std::wstring(step) + L"\\b.dll"})
            EXPECT_FALSE(core::IsEntryNameSafe(name)) << ::testing::PrintToString(name);
    }
    const wchar_t* ordinary[] = {
        L"nul_", L"nulx.txt", L"COM10", L"LPT", L"com", L"xcon", L"console.txt", L"COMA", L"auxiliary",
        L"CON1", L".nul", L"a.nul", L"nul-1.txt", L"COM\u00B4", L"LPT\u0661",
    };
    for (const wchar_t* step : ordinary) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(step)));
        EXPECT_FALSE(core::IsReservedDeviceName(step));
        EXPECT_TRUE(core::IsEntryNameSafe(L"docs/" + std::wstring(step) + L"/x.txt"));
    }
}

}  // namespace
