#include "updater/lists/file_digests.h"

#include <windows.h>
#include <algorithm>
#include <atomic>
#include <exception>
#include "framework/thread.h"
#include "updater/lists/file_md5.h"

namespace {

// More would only queue at the Wine server, or at the disk.
const DWORD kMostThreads = 4;

// The work all threads share: each takes the next file not yet taken.
struct CDigestWork {
    const std::vector<std::wstring>* paths;
    std::vector<std::wstring> digests;
    std::vector<std::exception_ptr> failures;
    std::atomic<size_t> next{0};
    std::atomic<int> done{0};

    // False once every file is taken.
    bool TakeOne() {
        const size_t i = next.fetch_add(1);
        if (i >= paths->size()) return false;
        core::CCountChecksum context;
        try {
            digests[i] = GetFileMD5((*paths)[i], context);
        } catch (...) {
            failures[i] = std::current_exception();
        }
        ++done;
        return true;
    }
};

UINT DigestThread(void* param) {
    CDigestWork& work = *static_cast<CDigestWork*>(param);
    while (work.TakeOne()) {
    }
    return 0;
}

DWORD Processors() {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return std::max<DWORD>(info.dwNumberOfProcessors, 1);
}

}  // namespace

std::vector<std::wstring> DigestFiles(const std::vector<std::wstring>& paths,
                                      const std::function<void(int done)>& on_progress) {
    CDigestWork work;
    work.paths = &paths;
    work.digests.resize(paths.size());
    work.failures.resize(paths.size());
    std::vector<fw::CWorkerThread> helpers(std::min<size_t>(std::min(Processors(), kMostThreads) - 1, paths.size()));
    for (fw::CWorkerThread& helper : helpers) helper.Start(DigestThread, &work);
    while (work.TakeOne()) on_progress(work.done.load());
    // A helper that could not be started took nothing.
    for (const fw::CWorkerThread& helper : helpers)
        if (helper.IsStarted()) helper.Wait(INFINITE);
    for (const std::exception_ptr& failure : work.failures)
        if (failure) std::rethrow_exception(failure);
    return std::move(work.digests);
}
