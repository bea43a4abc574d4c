// Starting helper programs out of sight and waiting for them: bounded, or
// until they end while the thread keeps dispatching its messages.
#include <gtest/gtest.h>

#include <windows.h>
#include <string>
#include "tests/fixtures/installer_marks.h"
#include "tests/win/support/standin_installer.h"
#include "tests/win/support/standin_suite.h"
#include "updater/system/child_process.h"

using testing_support::InstallerStandin;
using testing_support::ReadInstallerTrace;
using testing_support::SetInstallerMillis;

namespace {

class ChildProcess : public ::testing::Test {
protected:
    void SetUp() override { testing_support::ClearStandinMarks(); }
    void TearDown() override { testing_support::ClearStandinMarks(); }

    std::wstring Command(const std::wstring& arguments) { return L"\"" + InstallerStandin() + L"\" " + arguments; }
};

// Bumped by CountTick, which runs only when this thread dispatches its messages; a count above
// zero proves that dispatching went on.
int g_timer_ticks = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++g_timer_ticks; }

TEST_F(ChildProcess, StartModesReachTheChildAsAsked) {
    struct Case {
        ChildWindow window;
        DWORD show_window;
    };
    const Case cases[] = {
        {ChildWindow::kNoConsole, standin::kNoShowWindow},
        {ChildWindow::kHidden, SW_HIDE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window == ChildWindow::kHidden ? "hidden window" : "no console");
        // SetUp runs once for the whole loop, so marks are cleared per case; otherwise the second
        // case would see a start_count of 2.
        testing_support::ClearStandinMarks();
        const std::wstring command = Command(L"/x {ABC} /quiet /norestart");
        CChildProcess child;
        ASSERT_TRUE(child.Start(command, c.window));
        ASSERT_TRUE(child.Wait(20000));
        const testing_support::InstallerTrace trace = ReadInstallerTrace();
        EXPECT_EQ(1u, trace.start_count);
        EXPECT_EQ(command, trace.command_line);
        EXPECT_EQ(c.show_window, trace.show_window);
    }
}

TEST_F(ChildProcess, BoundedWaitReturnsWhileTheChildRuns) {
    SetInstallerMillis(60000);
    CChildProcess child;
    ASSERT_TRUE(child.Start(Command(L"/long")));
    EXPECT_FALSE(child.Wait(300));
    EXPECT_FALSE(child.HasEnded());
    // The process handle from Process() ends the child, so the next Wait returns true without
    // waiting out the minute.
    ASSERT_TRUE(::TerminateProcess(child.Process(), 0));
    EXPECT_TRUE(child.Wait(10000));
    EXPECT_TRUE(child.HasEnded());
}

TEST_F(ChildProcess, AProgramThatDoesNotStartIsNeverWaitedFor) {
    const std::wstring missing = L"pellwick-no-such-program.exe /x";
    CChildProcess child;
    EXPECT_FALSE(child.Start(missing));
    EXPECT_FALSE(child.IsStarted());
    // With nothing started, even an INFINITE wait returns at once and counts as ended, and both
    // one-call helpers report the failed start as false.
    EXPECT_TRUE(child.Wait(INFINITE));
    child.WaitDispatching(25000);
    EXPECT_TRUE(child.HasEnded());
    EXPECT_FALSE(RunHidden(missing, INFINITE));
    EXPECT_FALSE(RunDispatching(missing, ChildWindow::kHidden, 25000));
}

TEST_F(ChildProcess, DispatchingWaitServesMessagesUntilTheChildEnds) {
    // The child outlives several slices; a thread timer shows that messages
    // were dispatched meanwhile, and a quit request survives the wait.
    SetInstallerMillis(1500);
    g_timer_ticks = 0;
    // A timer with no window is a thread timer, and its callback is called only from this thread's
    // dispatching.
    UINT_PTR timer = ::SetTimer(nullptr, 0, 50, CountTick);
    ASSERT_NE(0u, timer);
    ::PostQuitMessage(7);
    CChildProcess child;
    ASSERT_TRUE(child.Start(Command(L"/slices"), ChildWindow::kHidden));
    // The 200 ms slice is far shorter than the child's 1500 ms, so the wait goes round several
    // slices, serving the timer each time.
    child.WaitDispatching(200);
    ::KillTimer(nullptr, timer);

    EXPECT_TRUE(child.HasEnded());
    EXPECT_EQ(1u, ReadInstallerTrace().end_count);
    EXPECT_GT(g_timer_ticks, 0);
    MSG msg;
    ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(7u, msg.wParam);
}

TEST_F(ChildProcess, RunDispatchingWaitsForTheEnd) {
    // A 100 ms slice against a 700 ms child: the true result and an end_count of 1 show that the
    // call waits for the child to finish.
    SetInstallerMillis(700);
    EXPECT_TRUE(RunDispatching(Command(L"/run"), ChildWindow::kNoConsole, 100));
    EXPECT_EQ(1u, ReadInstallerTrace().end_count);
}

}  // namespace
