#include "tools/publish/release_walk.h"

#include <algorithm>
#include <system_error>

#include "tools/publish/file_paths.h"
#include "tools/publish/io_error.h"

namespace publish {

namespace {

void WalkFolder(const fs::path& folder, const std::wstring& prefix, CRelease& release) {
    std::error_code error;
    fs::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        std::wstring name;
        if (!PathText(path.filename(), name)) {
            release.faults.push_back(DisplayPath(path) + L": the name is not UTF-8");
            continue;
        }
        if (name.find(L'\\') != std::wstring::npos) {
            release.faults.push_back(prefix + name + L": a backslash in a name cannot be told from a folder step");
            continue;
        }
        const std::wstring relative = prefix + name;
        const fs::file_status link = it->symlink_status(error);
        if (error) break;
        if (fs::is_directory(link)) {
            WalkFolder(path, relative + L"\\", release);
            continue;
        }
        // A link is published as what it points to, except a link to a folder,
        // which could lead round in a circle.
        const fs::file_status target = it->status(error);
        if (error || !fs::is_regular_file(target)) {
            error.clear();
            release.warnings.push_back(relative + L": left out (" +
                                       (fs::is_directory(target) ? L"a link to a folder" : L"not a regular file") + L")");
            continue;
        }
        const uint64_t size = fs::file_size(path, error);
        if (error) break;
        release.files.push_back({relative, path, size});
    }
    if (error) throw CIoError(folder, "cannot list the folder: " + error.message());
}

}  // namespace

CRelease WalkRelease(const fs::path& root) {
    CRelease release;
    WalkFolder(root, L"", release);
    std::sort(release.files.begin(), release.files.end(),
              [](const CReleaseFile& a, const CReleaseFile& b) { return a.relative < b.relative; });
    std::sort(release.faults.begin(), release.faults.end());
    std::sort(release.warnings.begin(), release.warnings.end());
    return release;
}

}  // namespace publish
