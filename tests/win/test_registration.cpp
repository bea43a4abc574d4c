// Registration of the suite's control libraries: which go through the
// system's registration tool, which are loaded into the updater, in which
// order, and the failure message under the warning level.
#include <gtest/gtest.h>

#include <windows.h>
#include <string>
#include <vector>
#include "framework/file.h"
#include "tests/win/support/recording_display.h"
#include "tests/win/support/scratch.h"
#include "tests/win/support/standin_suite.h"
#include "tests/win/support/unix_links.h"
#include "updater/app/update_state.h"
#include "updater/system/registration.h"

using testing_support::CRecordingDisplay;
using testing_support::CScratchFolder;
using testing_support::RegistrationLog;
using testing_support::StandinOptions;
using testing_support::TessalyVariant;

namespace {

// This program's file name: what the libraries record when the updater's
// code registers them in process.
std::wstring Self() {
    wchar_t module[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path(module);
    return path.substr(path.rfind(L'\\') + 1);
}

std::wstring InProcess(const wchar_t* library) { return std::wstring(library) + L"|" + Self() + L";"; }
std::wstring ByTool(const wchar_t* library) { return std::wstring(library) + L"|regsvr32.exe;"; }

class Registration : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::ClearStandinMarks();
        testing_support::UnregisterSuiteClass();
    }
    void TearDown() override {
        testing_support::ClearStandinMarks();
        testing_support::UnregisterSuiteClass();
    }

    testing_support::StandinSuite Install(const StandinOptions& options = StandinOptions()) {
        auto suite = testing_support::InstallStandinSuite(scratch_ / L"Brivanta", "V:5,0,7,31", options);
        testing_support::ClearStandinMarks();
        return suite;
    }

    CScratchFolder scratch_;
    CRecordingDisplay display_;
};

TEST_F(Registration, On64BitWindowsThreeToolRunsAndTwoLibrariesInProcess) {
    Install();
    CUpdateState state;  // this build answers as the shipped program on 64-bit Windows

    EXPECT_TRUE(RegisterComponents(state, display_));

    EXPECT_EQ(InProcess(L"Orbinet.dll") + ByTool(L"Tessaly.dll") + InProcess(L"Tessaly.dll") +
                  ByTool(L"Tessaly_X64.dll") + ByTool(L"Orbinet_x64.dll"),
              RegistrationLog());
    EXPECT_TRUE(display_.messages.empty());
}

TEST_F(Registration, On32BitWindowsTheTwinsAreNotTouched) {
    const auto suite = Install();
    ASSERT_TRUE(fw::FileExists(suite.program + L"\\Tessaly_X64.dll"));

    EXPECT_TRUE(RegisterComponents(false, 3, display_));

    EXPECT_EQ(InProcess(L"Orbinet.dll") + ByTool(L"Tessaly.dll") + InProcess(L"Tessaly.dll"), RegistrationLog());
    EXPECT_TRUE(display_.messages.empty());
}

TEST_F(Registration, AMissingSuiteExecutableStillNamesTheProgramFolder) {
    const auto suite = Install();
    ASSERT_TRUE(::DeleteFileW(suite.executable.c_str()));

    EXPECT_TRUE(RegisterComponents(false, 1, display_));

    EXPECT_EQ(InProcess(L"Orbinet.dll") + ByTool(L"Tessaly.dll") + InProcess(L"Tessaly.dll"), RegistrationLog());
}

TEST_F(Registration, TessalyFailureIsShownOnlyAtWarningLevelsTwoAndThree) {
    struct Case {
        const char* name;
        bool without_export;  // else missing
    };
    for (const Case& c : {Case{"Tessaly.dll missing", false}, Case{"Tessaly.dll without DllRegisterServer", true}}) {
        SCOPED_TRACE(c.name);
        StandinOptions options;
        options.tessaly = TessalyVariant::kNone;
        const auto suite = Install(options);
        if (c.without_export) {
            // A program module loads as a library but exports nothing.
            ASSERT_TRUE(::CopyFileW((testing_support::FixturesFolder() + L"\\zentor.bin").c_str(),
                                    (suite.program + L"\\Tessaly.dll").c_str(), FALSE));
        }
        for (int level : {0, 1, 2, 3}) {
            SCOPED_TRACE(level);
            testing_support::ClearStandinMarks();
            CRecordingDisplay display;

            EXPECT_TRUE(RegisterComponents(true, level, display));

            const bool shown = level == 2 || level == 3;
            ASSERT_EQ(shown ? 1u : 0u, display.messages.size());
            if (shown) {
                EXPECT_EQ(L"控件Tessaly.dll注册失败,请确认是否有权限注册", display.messages[0].text);
                EXPECT_EQ(L"提示", display.messages[0].caption);
                EXPECT_EQ(static_cast<unsigned int>(MB_OK), display.messages[0].type);
                EXPECT_FALSE(display.messages[0].owned);
            }
            // The procedure goes on after the failure.
            EXPECT_EQ(InProcess(L"Orbinet.dll") + ByTool(L"Tessaly_X64.dll") + ByTool(L"Orbinet_x64.dll"),
                      RegistrationLog());
        }
        testing_support::RemoveTree(suite.root);
    }
}

// With the suite not registered nothing is loaded or started. The current
// drive is a scratch folder holding the libraries at its root, where paths
// cut from an empty registration would lead.
TEST_F(Registration, SuiteNotRegisteredRegistersNothing) {
    const std::wstring drive_folder = scratch_ / L"drive";
    ASSERT_TRUE(::CreateDirectoryW(drive_folder.c_str(), nullptr));
    StandinOptions options;
    options.register_class = false;
    const auto suite = testing_support::InstallStandinSuite(drive_folder + L"\\Brivanta", "V:5,0,7,31", options);
    for (const wchar_t* library : {L"Tessaly.dll", L"Orbinet.dll", L"Tessaly_X64.dll", L"Orbinet_x64.dll"})
        ASSERT_TRUE(::CopyFileW((suite.program + L"\\" + library).c_str(), (drive_folder + L"\\" + library).c_str(),
                                FALSE));
    testing_support::CMappedDrive drive(L'P', drive_folder);
    wchar_t folder_before[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, folder_before);
    ASSERT_TRUE(::SetCurrentDirectoryW(drive.Root().c_str()));
    testing_support::ClearStandinMarks();

    const bool result = RegisterComponents(true, 3, display_);
    ::SetCurrentDirectoryW(folder_before);

    EXPECT_FALSE(result);
    EXPECT_EQ(L"", RegistrationLog());
    EXPECT_TRUE(display_.messages.empty());
}

}  // namespace
