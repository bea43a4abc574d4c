#include "updater/net/retrieve_update_list.h"

#include <string>
#include "core/paths.h"
#include "core/server_address.h"
#include "framework/file.h"
#include "framework/handle.h"
#include "updater/app/globals.h"
#include "updater/app/log.h"
#include "updater/app/update_state.h"
#include "updater/net/download_file.h"
#include "updater/net/transfer_lane.h"
#include "updater/net/version_file.h"
#include "updater/system/suite_location.h"
#include "updater/system/temp_folders.h"

namespace {

UINT Finish(CUpdateState& state, int download_needed, ListState list_state) {
    state.download_needed = download_needed;
    g_list_state.store(list_state, std::memory_order_release);
    return static_cast<UINT>(download_needed);
}

bool IsBigList(const std::wstring& path) {
    fw::CFile file;
    return file.TryOpen(path, fw::CFile::Mode::kRead) && file.Size() > kBigListBytes;
}

// Held only around building and comparing the local list; released on every
// way out, exceptions included, so that the suite's other processes go on.
class CBrowserMutexLock {
public:
    CBrowserMutexLock() {
        // Abandoned by a process that died holding it still counts as taken.
        ::WaitForSingleObject(g_browser_mutex, INFINITE);
    }
    ~CBrowserMutexLock() { ::ReleaseMutex(g_browser_mutex); }
    CBrowserMutexLock(const CBrowserMutexLock&) = delete;
    CBrowserMutexLock& operator=(const CBrowserMutexLock&) = delete;
};

// The deleting of the client list happens inside the lock, as the other
// processes expect the file gone when they get the mutex.
int CompareWithInstalledSuite(CUpdateState& state) {
    CBrowserMutexLock lock;
    const std::wstring client_list = state.checker.BuildClientList();
    const int result = state.checker.CompareLists(state.temp_list_file, client_list);
    ::DeleteFileW(client_list.c_str());
    return result;
}

// Everything matches: the installed version text takes the server's, so
// the next start finds the suite current; the text that the run's check
// read, since a newer one published meanwhile was not compared. Without any
// trace of the suite there is no folder to put it in (not the drive's root).
// A failed refresh changes nothing of the outcome.
void RefreshVersionText(const CUpdateState& state) {
    std::wstring executable;
    FindSuiteExecutable(executable);
    if (executable.empty()) return;
    const std::wstring root = core::CutAtLastBackslash(core::CutAtLastBackslash(executable));
    RecordVersion(state.checker.server_text_bytes, state.server_url + L"software//Brivanta//productinfo.txt",
                  root + L"\\productinfo.txt");
}

const char kSignedZipList[] = "software/FileList_All_Zip.xml";
const char kSignedFullList[] = "software/FileList_All.xml";
const char kSignedCoreList[] = "software/FileList_Core.xml";

// A list of a signed release must be the one its manifest names; any other
// makes the server unusable, as one that cannot be reached: nothing more is
// fetched, the list is thrown away and the warning is the one of the check.
bool ListAsSigned(CUpdateState& state, const char* path) {
    std::wstring why;
    if (state.checker.release.Matches(path, state.temp_list_file, why)) return true;
    Log(L"list retrieval: %ls: server unusable, nothing to do", why.c_str());
    state.checker.release_refused = true;
    ::DeleteFileW(state.temp_list_file.c_str());
    if (state.checker.warning_when_no_server > 0)
        state.checker.display->ShowMessage(kNoServerWarning, L"错误", MB_ICONERROR | MB_OK);
    return false;
}

}  // namespace

UINT RetrieveUpdateList(void* param) {
    CUpdateState& state = *static_cast<CUpdateState*>(param);
    CTransferLane lane;
    state.server_url = core::CompleteServerUrl(state.server_url);
    state.list_url = state.server_url +
                     (state.suite_missing ? L"software//FileList_All.xml" : L"software//FileList_Core.xml");
    state.zip_list_url = state.server_url + L"software//FileList_All_Zip.xml";
    state.temp_list_file = TempFolder() + L"file_list.xml";

    const CReleaseTrust& release = state.checker.release;
    try {
        // A signed release without a package list has none: whatever the
        // server answers for it is not taken.
        if (release.Names(kSignedZipList) &&
            DownloadBounded(state.zip_list_url, state.temp_list_file, kListLimit) == 0) {
            if (!ListAsSigned(state, kSignedZipList)) return Finish(state, 0, kListFinished);
            if (IsBigList(state.temp_list_file)) state.big_list_flag = 1;
        }

        // A new installation with a big package list installs from that list.
        if (!state.suite_missing || !state.big_list_flag) {
            if (DownloadBounded(state.list_url, state.temp_list_file, kListLimit) == -1) {
                if (state.need_warning == 2 || state.need_warning == 3)
                    state.checker.display->ShowMessage(L"获取自动升级服务器地址失败!", L"自动升级", MB_OK);
                return Finish(state, 0, kListFinished);
            }
            if (!ListAsSigned(state, state.suite_missing ? kSignedFullList : kSignedCoreList))
                return Finish(state, 0, kListFinished);
        }
        if (state.suite_missing) return Finish(state, 1, kListFinished);

        // Every kind of the suite's temporary folders but the packages ("zip").
        for (int kind : {1, 2, 4, 5, 6, 7, 8}) CleanTempFolder(kind);
        const int compared = CompareWithInstalledSuite(state);
        if (compared == 1) return Finish(state, 1, kListFinished);
        // A list that is no list proves nothing: the run ends as for a list
        // that could not be fetched, and the version text stays, so that
        // the next run tries again.
        if (compared == 0) RefreshVersionText(state);
        return Finish(state, 0, kListFinished);
    } catch (...) {
        // Anything raised on the way (out of memory, the engine, a file)
        // ends like a failed comparison.
        return Finish(state, 0, kListFailed);
    }
}
