// The whole state of one update run. The dialog owns one instance and hands
// it to every worker thread, so the update logic also runs without a window.
// Each field has one writer at a time; a worker writes its results and then
// signals completion (worker_state here, or a global of globals.h).
#pragma once
#include <windows.h>
#include <msxml2.h>
#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include "core/download_split.h"
#include "framework/com.h"
#include "framework/lock.h"
#include "framework/thread.h"
#include "updater/app/update_checker.h"
#include "updater/net/download_workers.h"
#include "updater/lists/placement.h"
#include "updater/system/after_download.h"
#include "updater/system/new_installation.h"

extern const wchar_t kDefaultServerUrl[];
extern const wchar_t kDefaultTitle[];

// One File entry of the download list as plain data: the five download
// workers read these at once, which the list document does not allow.
struct DownloadListEntry {
    bool has_path = false;
    std::wstring path;
    core::EntryLength length;
    std::optional<std::wstring> md5;
    std::optional<std::wstring> sha256;
};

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
    // Set when the window has decided to close: workers end at their next look.
    std::atomic<bool> stop_requested{false};
    std::atomic<int> update_phase{kPhaseIdle};

    // Counters and timing; the speed counters are shared by the five workers.
    int elapsed_seconds = 0;
    std::atomic<int> speed_bytes{0};
    std::atomic<int> speed_millis{0};
    // Taken for every addition to the two speed sums and for the refresh that
    // reads, shows and resets them, so that no addition falls between.
    fw::CCriticalSection speed_lock;

    // Threads.
    fw::CWorkerThread worker_threads[5];
    // The runs of the five workers; here rather than on the heap of the
    // download phase, so that they outlive any worker still running when the
    // phase stops waiting after a failure.
    WorkerRange worker_ranges[5] = {};
    std::atomic<int> worker_state[5] = {};
    // Filled by a worker (the download phase, the post-download step), ended or
    // waited for by the dialog's thread.
    fw::CThreadSlot helper_thread;

    // Documents: [0] server list, later the download list; [1] client list;
    // [2] created with the others, not used further.
    fw::CComRef<IXMLDOMDocument> list_docs[3];
    fw::CComRef<IXMLDOMNodeList> download_nodes;
    fw::CComRef<IXMLDOMNode> worker_node;
    fw::CComRef<IXMLDOMElement> worker_element;
    // download_nodes taken out before the workers start.
    std::vector<DownloadListEntry> download_entries;

    // The download's files that arrived and were proven (PlacementKey of
    // their paths, and what their list entry says they are): the only files
    // the placement takes from the work folder, each only as proven.
    fw::CCriticalSection proven_lock;
    std::map<std::wstring, core::ListedFile> proven_files;

    CUpdateChecker checker;

    // The placement onto an installed suite, open from the copy until the
    // verification commits or rolls it back.
    CPlacement placement;
    // A new installation's folder as the run found it.
    CInstallSnapshot new_install;

    // The post-download step, run on the thread that ends the download (the
    // single worker, or the dialog's thread after the five); tests of the
    // download alone put a recorder here.
    void (*after_download)(CUpdateState& state) = AfterDownload;
};
