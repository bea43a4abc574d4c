// Workers asked to stop when the window closes: a transfer in progress ends
// at its next look and puts nothing in place, and a download worker ends by
// itself within the bound. A program of its own: the stop lasts for the
// process.
#include <gtest/gtest.h>

#include <windows.h>
#include <string>
#include <thread>
#include "framework/file.h"
#include "tests/win/support/recording_display.h"
#include "tests/win/support/scratch.h"
#include "tests/win/support/test_server.h"
#include "updater/app/update_state.h"
#include "updater/net/download_file.h"
#include "updater/net/worker_stop.h"

using testing_support::CScratchFolder;
using testing_support::CTestServer;
using testing_support::ReadBytes;
using testing_support::ServerRule;
using testing_support::WriteBytes;

namespace {

UINT FetchSlowly(void* param) {
    auto& state = *static_cast<CUpdateState*>(param);
    // Stands for a download worker in the middle of its entry.
    return static_cast<UINT>(DownloadFile(state.list_url, state.temp_list_file, 60));
}

TEST(WorkerStop, ATransferInProgressEndsAndPlacesNothing) {
    CTestServer server;
    CScratchFolder scratch;
    server.PutFile(L"slow.bin", std::string(256 * 1024, 'x'));
    server.SetRule(L"/slow.bin", ServerRule::Stall(64 * 1024, 30));
    CUpdateState state;
    testing_support::CRecordingDisplay display;
    state.checker.display = &display;
    state.list_url = server.UrlOf(L"/slow.bin");
    state.temp_list_file = scratch / L"slow.bin";
    WriteBytes(state.temp_list_file, "before");
    ASSERT_TRUE(state.helper_thread.Start(FetchSlowly, &state));
    ::Sleep(1500);  // the transfer is past its first chunks now

    const DWORD start = ::GetTickCount();
    EXPECT_TRUE(StopWorkers(state));
    EXPECT_LT(::GetTickCount() - start, kWorkerStopMillis);
    EXPECT_EQ(static_cast<DWORD>(-1), state.helper_thread.ExitCode());
    EXPECT_EQ("before", ReadBytes(state.temp_list_file));
    // And nothing later either.
    server.PutFile(L"fast.bin", "fast");
    EXPECT_EQ(-1, DownloadFile(server.UrlOf(L"/fast.bin"), scratch / L"fast.bin"));
    EXPECT_FALSE(fw::PathExists(scratch / L"fast.bin"));
}

}  // namespace
