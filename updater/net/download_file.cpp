/*
 * Turns each DownloadFile variant into a TransferOrder and runs it as a CTransfer on the calling
 * thread's transfer lane. The process-wide g_transfer_timeout feeds every variant that takes no
 * timeout, and Order converts seconds into the order's millisecond limit. DownloadEntryFile also
 * sets a partial path, derived from the entry's MD5, so that bytes from a broken-off transfer can
 * be continued. DownloadBounded passes a ListedFile that carries only a size limit.
 */
#include "updater/net/download_file.h"

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include "core/resume_rules.h"
#include "updater/net/transfer_lane.h"

namespace {

std::atomic<int> g_transfer_timeout{kDefaultTransferTimeout};

DWORD LimitMillis(int timeout_seconds) {
    if (timeout_seconds <= 0) return 0;
    // Seconds become milliseconds, so 30 gives 30000. Zero or less gives 0, which means no limit.
    // From 2,000,000 seconds on, the result is held at 0x7FFFFFFF.
    return timeout_seconds >= 2000000 ? 0x7FFFFFFF : static_cast<DWORD>(timeout_seconds) * 1000;
}

// On the calling thread's lane; a thread without one gets a lane for this
// transfer alone.
int Transfer(TransferOrder order) {
    auto transfer = std::make_shared<CTransfer>(std::move(order));
    if (CTransferLane* lane = CTransferLane::Current()) return lane->Run(transfer);
    // This lane lives only for this call and ends when Run returns.
    CTransferLane lane;
    return lane.Run(transfer);
}

TransferOrder Order(std::wstring url, std::wstring local_path, int timeout_seconds,
                    std::optional<core::ListedFile> listed) {
    TransferOrder order;
    order.url = std::move(url);
    order.local_path = std::move(local_path);
    order.listed = std::move(listed);
    order.limit_ms = LimitMillis(timeout_seconds);
    return order;
}

}  // namespace

// A negative value is stored as 0, so it also means no limit.
void SetTransferTimeout(int seconds) { g_transfer_timeout = seconds > 0 ? seconds : 0; }

int TransferTimeout() { return g_transfer_timeout; }

int DownloadFile(std::wstring url, std::wstring local_path) {
    return Transfer(Order(std::move(url), std::move(local_path), g_transfer_timeout, std::nullopt));
}

int DownloadFile(std::wstring url, std::wstring local_path, int timeout_seconds) {
    return Transfer(Order(std::move(url), std::move(local_path), timeout_seconds, std::nullopt));
}

int DownloadFile(std::wstring url, std::wstring local_path, const core::ListedFile& listed) {
    return Transfer(Order(std::move(url), std::move(local_path), g_transfer_timeout, listed));
}

int DownloadEntryFile(std::wstring url, std::wstring local_path, const core::ListedFile* listed,
                      const std::optional<std::wstring>& entry_md5) {
    TransferOrder order = Order(std::move(url), std::move(local_path), g_transfer_timeout,
                                listed ? std::optional<core::ListedFile>(*listed) : std::nullopt);
    // When PartialPathFor yields nothing, partial_path stays empty, and the transfer keeps no
    // bytes for a later resume.
    if (entry_md5) order.partial_path = core::PartialPathFor(order.local_path, *entry_md5).value_or(std::wstring());
    return Transfer(std::move(order));
}

int DownloadBounded(std::wstring url, std::wstring local_path, uint64_t limit) {
    // Only limit is set, so this ListedFile bounds the size and nothing more.
    core::ListedFile bound;
    bound.limit = limit;
    return DownloadFile(std::move(url), std::move(local_path), bound);
}
