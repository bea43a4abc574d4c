// The whole state of one update run. The dialog owns one instance and hands
// it to every worker thread, so the update logic also runs without a window.
// Each field has one writer at a time; a worker writes its results and then
// signals completion (worker_state here, or a global of globals.h).
#pragma once
#include <windows.h>
#include <msxml2.h>
#include <atomic>
#include <string>
#include "framework/com.h"
#include "framework/thread.h"
#include "updater/app/update_checker.h"

extern const wchar_t kDefaultServerUrl[];
extern const wchar_t kDefaultTitle[];

enum UpdatePhase { kPhaseIdle = 0, kPhaseDownloading = 1, kPhasePlacing = 2 };

class CUpdateState {
public:
    CUpdateState();
    CUpdateState(const CUpdateState&) = delete;
    CUpdateState& operator=(const CUpdateState&) = delete;

    // Settings, filled from the settings file when the dialog initialises.
    int visible = 1;
    int need_warning = 1;
    int need_swiftboot = 1;
    int need_uninstall_full_version = 0;
    int need_uninstall_green_version = 0;
    int multithread_mode = 0;
    std::wstring exe_title_name;
    int exit_anyway = 0;

    // Addresses and paths.
    std::wstring server_url;
    std::wstring list_url;
    std::wstring zip_list_url;
    std::wstring temp_list_file;
    std::wstring install_dir;  // always ends with a backslash
    std::wstring suite_root;

    // Decisions and results.
    int suite_missing = 0;
    int download_needed = 0;
    int big_list_flag = 0;
    std::atomic<int> download_failed{0};
    std::atomic<int> update_phase{kPhaseIdle};

    // Counters and timing; the speed counters are shared by the five workers.
    int elapsed_seconds = 0;
    std::atomic<int> speed_bytes{0};
    std::atomic<int> speed_millis{0};

    // Threads.
    fw::CWorkerThread worker_threads[5];
    std::atomic<int> worker_state[5] = {};
    fw::CWorkerThread helper_thread;

    // Documents: [0] server list, later the download list; [1] client list;
    // [2] created with the others, not used further.
    fw::CComRef<IXMLDOMDocument> list_docs[3];
    fw::CComRef<IXMLDOMNodeList> download_nodes;
    fw::CComRef<IXMLDOMNode> worker_node;
    fw::CComRef<IXMLDOMElement> worker_element;

    CUpdateChecker checker;
};
