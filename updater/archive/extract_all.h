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
ArchiveResult ExtractAll(const std::wstring& archive_path, const std::wstring& destination_folder,
                         int* failed_entries = nullptr);

// A package of one listed file: it must hold exactly one entry, and that
// entry must bear the file name of target_path. The entry is unpacked under a
// temporary name beside target_path and takes that name only once it is
// proven to be the listed file. A package with any other entry is refused
// whole (kArchiveNotAsListed), so that no entry can overwrite another file of
// the folder; nothing then stands at target_path. The package is left in place.
ArchiveResult ExtractListedFile(const std::wstring& archive_path, const std::wstring& target_path,
                                const core::ListedFile& listed);
