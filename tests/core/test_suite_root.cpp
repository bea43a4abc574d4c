#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include "core/suite_root.h"

namespace {

struct RootCase {
    std::wstring suite_executable;  // as FindSuiteExecutable gives it
    std::wstring root;              // empty: nothing may be removed
};

void PrintTo(const RootCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.suite_executable); }

class SuiteRootTest : public ::testing::TestWithParam<RootCase> {};

TEST_P(SuiteRootTest, CutsTheRootOrRefuses) { EXPECT_EQ(GetParam().root, core::SuiteRootOf(GetParam().suite_executable)); }

INSTANTIATE_TEST_SUITE_P(
    Table, SuiteRootTest,
    ::testing::Values(
        // The suite's own layouts, in lower case as the removal has always cut them.
        RootCase{L"C:\\Program Files\\Brivanta\\program\\zentor.exe", L"c:\\program files\\brivanta"},
        RootCase{L"D:\\Brivanta\\Program\\zentor.exe", L"d:\\brivanta"},
        RootCase{L"c:\\a\\b\\c\\program\\zentor.exe", L"c:\\a\\b\\c"},
        RootCase{L"\\\\files\\apps\\Brivanta\\program\\zentor.exe", L"\\\\files\\apps\\brivanta"},
        // Too few backslashes: empty, relative or a drive.
        RootCase{L"\\zentor.exe", L""}, RootCase{L"c:\\zentor.exe", L""},
        RootCase{L"c:\\program\\zentor.exe", L""}, RootCase{L"program\\zentor.exe", L""},
        RootCase{L"suite\\program\\zentor.exe", L""}, RootCase{L"\\suite\\program\\zentor.exe", L""},
        RootCase{L"c:suite\\program\\zentor.exe", L""}, RootCase{L"", L""},
        // A share itself, and names that step elsewhere.
        RootCase{L"\\\\files\\apps\\program\\zentor.exe", L""},
        RootCase{L"c:\\brivanta\\..\\program\\zentor.exe", L""},
        RootCase{L"c:\\.\\program\\zentor.exe", L""}, RootCase{L"c:\\\\program\\zentor.exe", L""},
        RootCase{L"c:\\a/..\\program\\zentor.exe", L""}, RootCase{L"\\\\?\\c:\\brivanta\\program\\zentor.exe", L""},
        // A folder that holds "zentor.exe" in its name: the first occurrence
        // cuts elsewhere than the program folder's parent.
        RootCase{L"c:\\zentor.exe.d\\brivanta\\program\\zentor.exe", L""},
        RootCase{L"c:\\tools\\zentor.exe\\program\\zentor.exe", L""},
        // Not the suite executable.
        RootCase{L"c:\\brivanta\\program\\other.exe", L""}));

}  // namespace
