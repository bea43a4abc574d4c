#include "tools/publish/release_walk.h"

#include <algorithm>
#include <system_error>

#include "tools/publish/file_paths.h"
#include "tools/publish/io_error.h"

namespace publish {

namespace {

// True when path lies at or below root; both canonical.
bool LiesWithin(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p)
        if (p == path.end() || *p != *r) return false;
    return true;
}

void WalkFolder(const fs::path& folder, const std::wstring& prefix, const fs::path& root, CRelease& release) {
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
            WalkFolder(path, relative + L"\\", root, release);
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
        if (fs::is_symlink(link)) {
            // Whatever a link names would be put on the web server: only
            // files of the release itself may be.
            const fs::path resolved = fs::canonical(path, error);
            if (error) break;
            if (!LiesWithin(resolved, root)) {
                release.faults.push_back(relative + L": a link to " + DisplayPath(resolved) +
                                         L", which lies outside the release");
                continue;
            }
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
    std::error_code error;
    const fs::path canonical_root = fs::canonical(root, error);
    if (error) throw CIoError(root, "cannot resolve the folder: " + error.message());
    WalkFolder(root, L"", canonical_root, release);
    std::sort(release.files.begin(), release.files.end(),
              [](const CReleaseFile& a, const CReleaseFile& b) { return a.relative < b.relative; });
    std::sort(release.faults.begin(), release.faults.end());
    std::sort(release.warnings.begin(), release.warnings.end());
    return release;
}

}  // namespace publish
