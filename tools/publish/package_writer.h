// One file as a ZIP package: a single deflated entry named as the file (no
// folder part), so that the updater unpacks it next to the package.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/publish/file_digest.h"

namespace publish {

// Seconds since 1970 (UTC) of a file's last change; raises CIoError.
int64_t ModificationTime(const std::filesystem::path& path);

// Writes the package at package_path, creating its folders, from the bytes
// of source. The entry carries the given
// modification time and the archive attribute only: a read-only entry would
// leave a file on the desktops that the next update cannot replace.
// Raises CIoError.
void WritePackage(const std::filesystem::path& source, const std::wstring& entry_name, int64_t modified,
                  const std::filesystem::path& package_path, const BytesSeen& seen);

}  // namespace publish
