// The update-list retrieval: the server's lists fetched into the local list
// file and, for an installed suite, pruned to what differs locally.
#pragma once
#include <windows.h>

// The package list decides package mode above this size (0x19000 bytes).
constexpr unsigned long long kBigListBytes = 102400;

// Thread procedure; param is the CUpdateState. Writes server_url (completed),
// list_url, zip_list_url, temp_list_file, big_list_flag and download_needed,
// then g_list_state last: 1 ended (download_needed tells the outcome), 2 the
// comparison or storing a list failed. Returns download_needed.
UINT RetrieveUpdateList(void* param);
