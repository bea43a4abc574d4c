// The one way the program unpacks an archive: open it, set the destination
// as base folder, read the entry count and extract every entry under its own
// sanitised name.
#pragma once
#include <string>
#include "core/file_proof.h"
#include "updater/archive/archive_result.h"

// 0 when the archive opened and every entry was tried; otherwise the failure
// that stopped the sequence before any entry (kArchiveCannotOpen: the file
// does not open or is not a ZIP archive). Failures of single entries do not
// stop it: such an entry is left out and counted in failed_entries.
//
// The archive file is left in place: each caller deletes it at its own moment
// (a download worker also when the archive does not open, the runtime
// installation only after unpacking succeeded).
//
// With listed, every file entry must unpack to that file (a package of one
// listed file); one that does not is removed and counted as failed.
ArchiveResult ExtractAll(const std::wstring& archive_path, const std::wstring& destination_folder,
                         int* failed_entries = nullptr, const core::ListedFile* listed = nullptr);
