#include "tools/publish/publish_build.h"

#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "core/paths.h"
#include "tools/publish/core_patterns.h"
#include "tools/publish/exit_codes.h"
#include "tools/publish/file_paths.h"
#include "tools/publish/interruption.h"
#include "tools/publish/io_error.h"
#include "tools/publish/ini_check.h"
#include "tools/publish/list_document.h"
#include "tools/publish/messages.h"
#include "tools/publish/output_lock.h"
#include "tools/publish/package_writer.h"
#include "tools/publish/progress.h"
#include "tools/publish/publishable_names.h"
#include "tools/publish/release_walk.h"
#include "tools/publish/server_layout.h"
#include "tools/publish/signed_manifest.h"
#include "tools/publish/signing_key.h"
#include "tools/publish/staged_tree.h"
#include "tools/publish/tool_folder.h"
#include "tools/publish/update_routes.h"
#include "tools/publish/version_check.h"

namespace publish {

namespace {

struct CPlannedFile {
    const CReleaseFile* file = nullptr;
    std::wstring list_path;                  // "Brivanta\<relative>"
    std::wstring package_entry;              // "BrivantaAll\<relative>.zip"
    std::vector<std::wstring> package_urls;  // the new installation's first
    bool core = false;
};

bool ReadInput(const fs::path& path, const wchar_t* option, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        PrintError(std::wstring(option) + L" " + DisplayPath(path) + L": cannot be read");
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    bytes = content.str();
    return true;
}

bool IsWithin(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

fs::path Resolved(const fs::path& path) { return fs::weakly_canonical(fs::absolute(path)); }

// The places where the updater will look for a file, checked against where
// it is meant to land; reasons for refusal go to refusals.
void PlanRoutes(CPlannedFile& plan, bool packages, std::vector<std::wstring>& refusals) {
    const std::wstring& relative = plan.file->relative;
    if (!packages) {
        for (bool suite_missing : {true, false}) {
            const CRoute route = RouteOf(plan.list_path, suite_missing, false);
            const std::wstring wanted = suite_missing ? relative : plan.list_path;
            if (route.url_path != plan.list_path || route.local_path != wanted) {
                refusals.push_back(relative + L": without --packages desktops would request software/" +
                                   SlashPath(route.url_path) + L" and write " + route.local_path +
                                   L" (a name holding \".zip\" or \"BrivantaAll\"); publish with --packages");
                return;
            }
        }
        return;
    }
    plan.package_entry = std::wstring(kPackageFolder) + L"\\" + relative + L".zip";
    const CRoute fresh = RouteOf(plan.package_entry, true, true);
    const CRoute installed = RouteOf(plan.list_path, false, true);
    if (JoinPath(fresh.unpack_folder, FileNameOf(relative)) != relative ||
        JoinPath(installed.unpack_folder, FileNameOf(plan.list_path)) != plan.list_path) {
        refusals.push_back(relative + L": its package would not unpack where the file belongs");
        return;
    }
    plan.package_urls.push_back(fresh.url_path);
    // A name that itself holds "Brivanta" is renamed by the updater on the way
    // to the package, so that package is published under that name as well.
    if (installed.url_path != fresh.url_path) plan.package_urls.push_back(installed.url_path);
}

// Every input is opened before the first write, so that an unreadable file
// stops the build while nothing has changed.
bool AllReadable(const std::vector<CPlannedFile>& plans) {
    size_t unreadable = 0;
    for (const CPlannedFile& plan : plans) {
        std::ifstream in(plan.file->source, std::ios::binary);
        if (in) continue;
        PrintError(plan.file->relative + L": cannot be read");
        ++unreadable;
    }
    if (unreadable)
        PrintError(std::to_wstring(unreadable) + L" release file(s) cannot be read; nothing was written");
    return unreadable == 0;
}

// The manifest of the files as served and its signature, beside them in the
// staged tree, so that they are switched in with the release they describe.
// Its expiry.
int64_t WriteSignedManifest(const fs::path& software, const CCommandLine& line, const CSigningKey& key,
                            const std::vector<core::ManifestFile>& files) {
    core::ReleaseManifest manifest;
    manifest.version = ManifestVersion(line.version);
    manifest.published = static_cast<int64_t>(std::time(nullptr));
    manifest.expires = manifest.published + int64_t{line.valid_days} * 86400;
    manifest.files = files;
    const std::string text = core::FormatManifest(manifest);
    const fs::path root = software.parent_path();
    WriteBytes(root / fs::path(core::kManifestPath), text);
    WriteBytes(root / fs::path(core::kManifestSignaturePath), key.Sign(text));
    return *manifest.expires;
}

}  // namespace

int RunBuild(const CCommandLine& line) {
    const std::string version_bytes = VersionFileBytes(line.version);
    const CVersionReading version = ReadVersionFile(version_bytes);
    for (const std::wstring& fault : version.faults) PrintError(L"--version \"" + line.version + L"\": " + fault);
    if (!version.faults.empty()) return kExitUsage;
    for (const std::wstring& warning : version.warnings) PrintWarning(L"--version: " + warning);

    std::vector<CCorePattern> patterns;
    const bool have_patterns = !line.core_patterns.empty();
    if (have_patterns) {
        std::string bytes;
        if (!ReadInput(line.core_patterns, L"--core", bytes)) return kExitUsage;
        std::wstring error;
        if (!ParseCorePatterns(bytes, patterns, error)) {
            PrintError(L"--core " + DisplayPath(line.core_patterns) + L": " + error);
            return kExitUsage;
        }
    }
    std::string ini_bytes;
    if (!line.ini.empty()) {
        if (!ReadInput(line.ini, L"--ini", ini_bytes)) return kExitUsage;
        if (IniServerUrl(ini_bytes).empty()) {
            PrintError(L"--ini " + DisplayPath(line.ini) +
                       L": no ServerUrl in section [Update]; desktops would discard this copy");
            return kExitUsage;
        }
    }
    const bool signing = !line.signing_key.empty();
    CSigningKey signing_key;
    std::wstring key_fault;
    if (signing && !signing_key.Load(line.signing_key, key_fault)) {
        PrintError(L"--sign " + DisplayPath(line.signing_key) + L": " + key_fault + L"; nothing was written");
        return kExitUsage;
    }

    const fs::path& release_dir = line.operands[0];
    const fs::path& out_dir = line.operands[1];
    const fs::path served = out_dir / FsPath(kSoftwareFolder);
    const fs::path tool_folder = out_dir / FsPath(kToolFolder);
    if (!fs::is_directory(release_dir)) {
        PrintError(DisplayPath(release_dir) + L": not a folder");
        return kExitUsage;
    }
    for (const fs::path& written : {served, tool_folder}) {
        if (IsWithin(Resolved(written), Resolved(release_dir)) || IsWithin(Resolved(release_dir), Resolved(written))) {
            PrintError(L"the release must not lie inside OUT_DIR/software or OUT_DIR/" + std::wstring(kToolFolder) +
                       L", nor they inside the release");
            return kExitUsage;
        }
    }

    CRelease release = WalkRelease(release_dir);
    std::vector<std::wstring> refusals = release.faults;
    for (const std::wstring& warning : release.warnings) PrintWarning(warning);

    std::vector<CPlannedFile> plans;
    std::map<std::wstring, std::wstring> local_names;   // lowered list path -> release path
    std::map<std::wstring, std::wstring> server_names;  // server path -> release path
    auto claim = [&](std::map<std::wstring, std::wstring>& names, const std::wstring& key,
                     const std::wstring& relative, const std::wstring& what) {
        auto inserted = names.emplace(key, relative);
        if (!inserted.second) refusals.push_back(inserted.first->second + L" and " + relative + L" " + what);
    };
    for (const CReleaseFile& file : release.files) {
        if (core::LowerAscii(file.relative) == kVersionFileName) {
            PrintWarning(file.relative + L": left out; the --version text is published in its place");
            continue;
        }
        CPlannedFile plan;
        plan.file = &file;
        plan.list_path = std::wstring(kPlainFolder) + L"\\" + file.relative;
        std::wstring fault = NameFault(plan.list_path);
        if (fault.empty()) fault = LengthFault(file.relative);
        if (!fault.empty()) {
            refusals.push_back(file.relative + L": " + fault);
            continue;
        }
        if (file.size > kMaxFileSize) {
            refusals.push_back(file.relative + L": " + std::to_wstring(file.size) + L" bytes; desktops take files of "
                               L"at most " + std::to_wstring(kMaxFileSize) + L" bytes (2 GiB less one byte), since "
                               L"the updater reads Length and a package's sizes as 32-bit numbers");
            continue;
        }
        if (!IsAscii(file.relative))
            PrintWarning(file.relative + L": desktops request names beyond ASCII in their own code page; only a "
                                         L"server that maps them back finds this file");
        claim(local_names, core::LowerAscii(plan.list_path), file.relative,
              L"differ only in case, and a Windows desktop holds one file for both");
        claim(server_names, plan.list_path, file.relative, L"would be published under one name");
        PlanRoutes(plan, line.packages, refusals);
        for (const std::wstring& url : plan.package_urls)
            claim(server_names, url, file.relative, L"would be published under one name");
        plan.core = !have_patterns;
        for (const CCorePattern& pattern : patterns)
            if (PatternMatches(pattern.text, SlashPath(file.relative))) plan.core = true;
        plans.push_back(plan);
    }
    if (!refusals.empty()) {
        for (const std::wstring& refusal : refusals) PrintError(refusal);
        PrintError(std::to_wstring(refusals.size()) + L" release file(s) cannot be published; nothing was written");
        return kExitUnpublishable;
    }
    for (const CCorePattern& pattern : patterns) {
        bool used = false;
        for (const CPlannedFile& plan : plans) used = used || PatternMatches(pattern.text, SlashPath(plan.file->relative));
        if (!used)
            PrintWarning(L"--core line " + std::to_wstring(pattern.line) + L": \"" + pattern.text +
                         L"\" matches no file");
    }

    if (!AllReadable(plans)) return kExitIo;

    std::error_code error;
    fs::create_directories(tool_folder, error);
    if (error) throw CIoError(tool_folder, "cannot create folder: " + error.message());
    COutputLock lock;
    if (!lock.Take(tool_folder / FsPath(kLockFile))) {
        PrintError(DisplayPath(out_dir) + L": another pellwick-publish run is publishing into this folder; "
                                          L"nothing was written (try again when it has ended)");
        return kExitBusy;
    }
    CInterruptWatch interrupt_watch;
    CStagedTree staged(out_dir);
    const fs::path& software = staged.Software();

    uint64_t total_bytes = 0;
    for (const CPlannedFile& plan : plans) total_bytes += plan.file->size * (1 + plan.package_urls.size());
    CProgress progress("build", line.quiet);
    progress.Start(plans.size(), total_bytes);
    const BytesSeen seen = [&progress](uint64_t bytes) {
        StopIfInterrupted();
        progress.AddBytes(bytes);
    };

    // Every digest is taken from the file as it will be served.
    std::vector<CListEntry> all, core, packages;
    for (const CPlannedFile& plan : plans) {
        const fs::path plain = BelowRoot(software, plan.list_path);
        CopyFileTo(plan.file->source, plain, seen);
        const CFileDigest digest = DigestFile(plain);
        all.push_back({plan.list_path, digest.md5, digest.length, *digest.sha256});
        if (plan.core) core.push_back(all.back());
        if (line.packages) {
            // Packed from the staged copy, so that package and plain file
            // cannot differ even if the release changes meanwhile.
            const int64_t modified = ModificationTime(plan.file->source);
            for (const std::wstring& url : plan.package_urls)
                WritePackage(plain, FileNameOf(plan.list_path), modified, BelowRoot(software, url), seen);
            const CFileDigest package = DigestFile(BelowRoot(software, plan.package_urls.front()));
            packages.push_back({plan.package_entry, package.md5, package.length, *package.sha256});
        }
        progress.FileDone();
    }
    progress.Finish();

    // The files beside the release's own: what a signed manifest names.
    std::map<std::wstring, std::string> control;
    control[kCoreList] = ListDocument(core, L"", 0);
    control[kAllList] = ListDocument(all, L"", 0);
    if (line.packages)
        control[kZipList] = ListDocument(
            packages, L"Padded beyond 102400 bytes on purpose: that size makes desktops fetch packages.",
            kPaddedZipListSize);
    else
        control[kZipList] = ListDocument({}, L"No entries and small on purpose: desktops fetch plain files.", 0);
    if (!line.ini.empty()) control[kServerIni] = ini_bytes;
    control[kVersionFile] = version_bytes;
    std::vector<core::ManifestFile> signed_files;
    for (const std::wstring& path : SignedFiles(!line.ini.empty())) {
        WriteBytes(BelowRoot(software, path), control[path]);
        signed_files.push_back(ManifestFileOf(path, control[path]));
    }
    std::wstring signed_note;
    if (signing) {
        const std::string expires = core::FormatUtcTime(WriteSignedManifest(software, line, signing_key, signed_files));
        // Desktops refuse the release from then on: whoever publishes must know.
        signed_note = L"; signed, expires " + std::wstring(expires.begin(), expires.end()) + L" (in " +
                      std::to_wstring(line.valid_days) + L" days; publish again before then)";
    }
    StopIfInterrupted();
    staged.SwitchIn();

    PrintOut(L"published " + std::to_wstring(all.size()) + L" files (" + std::to_wstring(core.size()) +
             L" core) to " + DisplayPath(served) + L"; package mode " + (line.packages ? L"on" : L"off") +
             signed_note);
    return kExitOk;
}

}  // namespace publish
