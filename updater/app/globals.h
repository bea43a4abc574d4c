// Process-wide state of the updater.
#pragma once
#include <windows.h>
#include <atomic>

// Completion signals polled by the dialog's thread: a worker writes its
// results first and then stores the signal with release order; the dialog's
// thread reads it with acquire order before it looks at the results.
enum ListState { kListRunning = 0, kListFinished = 1, kListFailed = 2 };

extern HANDLE g_single_instance_mutex;
// Shared with other processes of the suite; created at load, never closed
// (the process end releases it).
extern HANDLE g_browser_mutex;
extern int g_tessaly_registered;
extern std::atomic<int> g_list_state;
extern std::atomic<int> g_copy_result;
extern std::atomic<int> g_runtime_done;

extern const wchar_t kSingleInstanceMutexName[];
extern const wchar_t kBrowserMutexName[];
