// Ending the suite's processes by their executable names.
#include <gtest/gtest.h>

#include <windows.h>
#include <string>
#include <vector>
#include "framework/handle.h"
#include "tests/win/support/scratch.h"
#include "tests/win/support/standin_suite.h"
#include "updater/system/process_control.h"

using testing_support::CScratchFolder;

namespace {

// A copy of the stand-in's waiting program, started under the given name.
struct Started {
    std::wstring name;
    fw::CHandle process;
};

Started StartWaiter(const CScratchFolder& scratch, const std::wstring& name) {
    const std::wstring path = scratch / name;
    const std::wstring source = testing_support::FixturesFolder() + L"\\zentor.bin";
    Started started{name, fw::CHandle()};
    if (!::CopyFileW(source.c_str(), path.c_str(), FALSE)) {
        ADD_FAILURE() << "cannot copy the waiting program";
        return started;
    }
    std::wstring command_line = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(path.c_str(), &command_line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                          nullptr, &startup, &info)) {
        ADD_FAILURE() << "cannot start a program named " << testing::PrintToString(name) << ", error "
                      << ::GetLastError();
        return started;
    }
    ::CloseHandle(info.hThread);
    started.process.Reset(info.hProcess);
    return started;
}

class ProcessControl : public ::testing::Test {
protected:
    void TearDown() override {
        for (Started& s : started_)
            if (s.process) {
                ::TerminateProcess(s.process.Get(), 0);
                ::WaitForSingleObject(s.process.Get(), 5000);
            }
    }

    CScratchFolder scratch_;
    std::vector<Started> started_;
};

TEST_F(ProcessControl, EndsExactlyTheSuiteProcessNamesInAnyCase) {
    struct Case {
        const wchar_t* name;
        bool ended;
    };
    const Case cases[] = {
        {L"ZENTOR.EXE", true},
        {L"Zentor.Bin", true},
        {L"zentor.exe.old", false},
        {L"myzentor.exe", false},
    };
    for (const Case& c : cases) started_.push_back(StartWaiter(scratch_, c.name));
    for (const Started& s : started_) ASSERT_TRUE(s.process) << testing::PrintToString(s.name);
    // A started process shows in a snapshot only once it runs.
    for (const Started& s : started_) ASSERT_EQ(WAIT_TIMEOUT, ::WaitForSingleObject(s.process.Get(), 300));

    EXPECT_TRUE(KillSuiteProcesses());

    for (size_t i = 0; i < started_.size(); ++i) {
        SCOPED_TRACE(testing::PrintToString(started_[i].name));
        if (cases[i].ended) {
            ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(started_[i].process.Get(), 10000));
            DWORD code = 1;
            ::GetExitCodeProcess(started_[i].process.Get(), &code);
            EXPECT_EQ(0u, code);
        } else {
            EXPECT_EQ(WAIT_TIMEOUT, ::WaitForSingleObject(started_[i].process.Get(), 1000));
        }
    }
}

TEST_F(ProcessControl, ReportsFalseWhenNoSuiteProcessRuns) {
    started_.push_back(StartWaiter(scratch_, L"zentor.exe.old"));
    ASSERT_TRUE(started_[0].process);
    ASSERT_EQ(WAIT_TIMEOUT, ::WaitForSingleObject(started_[0].process.Get(), 300));

    EXPECT_FALSE(KillSuiteProcesses());
    EXPECT_EQ(WAIT_TIMEOUT, ::WaitForSingleObject(started_[0].process.Get(), 500));
}

TEST_F(ProcessControl, EndsEveryProcessOfAnyGivenName) {
    for (const wchar_t* name : {L"Pellwick.exe", L"other.exe", L"pellwick.exe.bak"})
        started_.push_back(StartWaiter(scratch_, name));
    for (const Started& s : started_) ASSERT_EQ(WAIT_TIMEOUT, ::WaitForSingleObject(s.process.Get(), 300));

    EXPECT_TRUE(TerminateProcessesNamed({L"pellwick.exe", L"other.exe"}));

    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(started_[0].process.Get(), 10000));
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(started_[1].process.Get(), 10000));
    EXPECT_EQ(WAIT_TIMEOUT, ::WaitForSingleObject(started_[2].process.Get(), 1000));
}

}  // namespace
