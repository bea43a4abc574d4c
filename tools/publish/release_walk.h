// The files of a release folder in a fixed order (sorted by relative path),
// so that two runs over the same release publish identical trees.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace publish {

struct CReleaseFile {
    std::wstring relative;  // "\" between folders
    std::filesystem::path source;
    uint64_t size = 0;
};

struct CRelease {
    std::vector<CReleaseFile> files;
    std::vector<std::wstring> faults;    // names that cannot be published
    std::vector<std::wstring> warnings;  // entries left out
};

// Raises CIoError when a folder cannot be listed. A link to a file is
// followed when the file lies inside the release; a link that leads outside
// is a fault.
CRelease WalkRelease(const std::filesystem::path& root);

}  // namespace publish
