// Times the download phase under Wine, for bench/run_bench.py.
//
//   download_bench SERVER_URL LIST_FILE INSTALL_DIR WORKERS PACKAGES
//       loads LIST_FILE (an installed suite's list, Paths "Brivanta\...") and
//       runs the download phase into INSTALL_DIR with one worker (WORKERS 1)
//       or five (5), plain files (PACKAGES 0) or ZIP packages unpacked on the
//       spot (1). Prints "<seconds> <peak working set MiB> <failed 0|1>";
//       the seconds run from the phase's start to the end
//       of the last worker and include emptying and creating the folder.
#include <windows.h>
#include <psapi.h>
#include <cstdio>
#include <string>
#include "framework/com.h"
#include "updater/app/update_state.h"
#include "updater/lists/list_document.h"
#include "updater/net/download_phase.h"

namespace {

double Now() {
    LARGE_INTEGER count, frequency;
    ::QueryPerformanceCounter(&count);
    ::QueryPerformanceFrequency(&frequency);
    return double(count.QuadPart) / double(frequency.QuadPart);
}

// No window: the texts go nowhere.
class CSilentDisplay : public CProgressDisplay {
public:
    void SetRowText(DisplayList, int, const std::wstring&) override {}
    void SetBarPos(int) override {}
    int ShowMessage(const std::wstring&, const std::wstring&, unsigned int) override { return IDOK; }
    int ShowOwnerlessMessage(const std::wstring&, const std::wstring&, unsigned int) override { return IDOK; }
    void PostClose() override {}
    void EnableButton(int, bool) override {}
    void StartTimer(unsigned int, unsigned int) override {}
};

void NoPostDownloadStep(CUpdateState&) {}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: download_bench SERVER_URL LIST_FILE INSTALL_DIR WORKERS PACKAGES\n");
        return 2;
    }
    fw::CComApartment apartment;
    CSilentDisplay display;
    CUpdateState state;
    state.server_url = argv[1];
    state.install_dir = argv[3];
    state.multithread_mode = std::wstring(argv[4]) == L"5";
    state.big_list_flag = std::wstring(argv[5]) == L"1";
    state.need_warning = 0;
    state.temp_list_file = argv[2];
    state.checker.display = &display;
    state.list_docs[0] = CreateListDocument();
    state.after_download = NoPostDownloadStep;

    const double start = Now();
    if (!StartDownloadPhase(state, state.temp_list_file)) {
        std::fprintf(stderr, "the list did not load\n");
        return 1;
    }
    if (state.helper_thread.IsStarted()) state.helper_thread.Wait(INFINITE);
    for (const auto& worker : state.worker_threads)
        if (worker.IsStarted()) worker.Wait(INFINITE);
    const double seconds = Now() - start;

    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory);
    std::printf("%.3f %.1f %d\n", seconds, memory.PeakWorkingSetSize / 1048576.0, state.download_failed.load());
    return 0;
}
