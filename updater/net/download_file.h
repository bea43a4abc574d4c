// The one way the updater fetches anything from the update server: a
// blocking HTTP GET of one URL into one local file. A thread's calls run on
// its transfer lane (updater/net/transfer_lane.h), one Internet session for
// all of them; download workers, each with a lane of its own, may call it at
// the same time.
#pragma once
#include <optional>
#include <string>
#include "core/file_proof.h"
#include "updater/net/transfer.h"

// Seconds without any sign of life (connection, status line or a byte of the
// body) after which a transfer is given up; 0 means no limit.
constexpr int kDefaultTransferTimeout = 30;

// The limit of the two-argument DownloadFile, process-wide (TransferTimeout
// of the settings file); a value below 1 means no limit.
void SetTransferTimeout(int seconds);
int TransferTimeout();

// Fetches url (used exactly as given, doubled slashes included) into
// local_path, whose folder must exist. 0: a success status and the whole body
// is now at local_path. -1: no connection, an error status, a body cut short,
// a failed write (disk full), a transfer silent for longer than the limit, or
// the file could not be put in place; whatever stood at local_path before
// stays as it was.
int DownloadFile(std::wstring url, std::wstring local_path);
int DownloadFile(std::wstring url, std::wstring local_path, int timeout_seconds);

// As above, and the body must also be the listed file: a body that passes
// the listed length ends the transfer there, and one whose size or MD5
// differs from the entry fails it. Either way nothing is put at local_path.
int DownloadFile(std::wstring url, std::wstring local_path, const core::ListedFile& listed);

// A list entry's file (listed: what it must be; null for a package that
// only its unpacked file proves). A transfer that breaks off keeps its bytes
// beside local_path, named after it and the entry's MD5, and the next
// transfer of that entry asks only for the rest, as long as the server's
// file is unchanged; the proof of the whole file still decides.
int DownloadEntryFile(std::wstring url, std::wstring local_path, const core::ListedFile* listed,
                      const std::optional<std::wstring>& entry_md5);

// The bounds of what is fetched without a list entry: a body past its bound
// ends the transfer as a failed one (-1), with nothing put in place.
constexpr uint64_t kVersionTextLimit = 4 * 1024;
constexpr uint64_t kSettingsCopyLimit = 64 * 1024;
constexpr uint64_t kListLimit = 64 * 1024 * 1024;
// DownloadFile with that bound alone.
int DownloadBounded(std::wstring url, std::wstring local_path, uint64_t limit);
