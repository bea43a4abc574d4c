#include "updater/app/globals.h"

const wchar_t kSingleInstanceMutexName[] = L"only_need_oneHandle_Kestrix_bramble_2012.11.15";
const wchar_t kBrowserMutexName[] = L"KESTRIX_ActiveX_Global_Browser_Mutex_2011.04.19.17.36";

HANDLE g_single_instance_mutex = nullptr;
HANDLE g_browser_mutex = ::CreateMutexW(nullptr, FALSE, kBrowserMutexName);
int g_tessaly_registered = 0;
std::atomic<int> g_list_state{kListRunning};
std::atomic<int> g_copy_result{0};
std::atomic<int> g_runtime_done{0};
