#include "tools/publish/publish_verify.h"

#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>

#include "core/file_proof.h"
#include "crypto/release_keys.h"
#include "tools/publish/exit_codes.h"
#include "tools/publish/file_paths.h"
#include "tools/publish/ini_check.h"
#include "tools/publish/io_error.h"
#include "tools/publish/list_reader.h"
#include "tools/publish/manifest_check.h"
#include "tools/publish/messages.h"
#include "tools/publish/output_lock.h"
#include "tools/publish/package_reader.h"
#include "tools/publish/progress.h"
#include "tools/publish/publishable_names.h"
#include "tools/publish/server_layout.h"
#include "tools/publish/tool_folder.h"
#include "tools/publish/update_routes.h"
#include "tools/publish/utf8_text.h"
#include "tools/publish/version_check.h"

namespace publish {

namespace {

enum class ListKind { kAll, kCore, kZip };

struct CEntry {
    std::wstring where;  // "line 12"
    std::wstring path;
    std::wstring md5;
    uint64_t length = 0;
    std::optional<core::Sha256> sha256;
};

struct CList {
    std::wstring name;  // "software/FileList_All.xml"
    ListKind kind = ListKind::kAll;
    std::vector<CEntry> entries;  // the well-formed ones
};

bool IsDigestText(const std::wstring& text) {
    if (text.size() != 32) return false;
    for (wchar_t c : text)
        if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) return false;
    return true;
}

bool ReadBytes(const fs::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    bytes = content.str();
    return !in.bad();
}

std::wstring ServerName(const std::wstring& path) { return std::wstring(kSoftwareFolder) + L"/" + SlashPath(path); }

std::wstring DescribeDigest(const CFileDigest& digest) {
    return L"MD5 " + digest.md5 + L", " + std::to_wstring(digest.length) + L" bytes";
}

std::wstring Sha256Text(const core::Sha256& digest) {
    const std::string text = core::Sha256Text(digest);
    return std::wstring(text.begin(), text.end());
}

// The release keys of verify --key: the file and the keys it holds.
struct CKeyFile {
    std::wstring name;
    crypto::CReleaseKeys keys;
};

class CVerifier {
public:
    // keys: nullptr without --key.
    CVerifier(const fs::path& out_dir, CProgress& progress, const CKeyFile* keys)
        : out_dir_(out_dir), software_(out_dir / FsPath(kSoftwareFolder)), progress_(progress), keys_(keys) {}

    int Run() {
        CheckVersionText();
        DecidePackageMode();
        CList all = LoadList(kAllList, ListKind::kAll);
        CList core = LoadList(kCoreList, ListKind::kCore);
        CList zip = LoadList(kZipList, ListKind::kZip);
        progress_.Start(all.entries.size() + core.entries.size() + zip.entries.size(), 0);
        CheckPlainList(all);
        CheckPlainList(core);
        CheckPackageList(zip, all);
        progress_.Finish();
        CheckServerIni();
        CheckManifest();
        CheckLeftovers();

        for (const std::wstring& warning : warnings_) PrintOut(L"warning: " + warning);
        for (const std::wstring& problem : problems_) PrintOut(L"problem: " + problem);
        if (problems_.empty()) {
            PrintOut(L"no problems");
            return kExitOk;
        }
        PrintOut(std::to_wstring(problems_.size()) + L" problem(s)");
        return kExitProblems;
    }

private:
    // A package checked for two lists reports its fault once.
    void Problem(const std::wstring& file, const std::wstring& what) {
        const std::wstring problem = file + L": " + what;
        if (problems_seen_.insert(problem).second) problems_.push_back(problem);
    }
    void Warning(const std::wstring& file, const std::wstring& what) { warnings_.push_back(file + L": " + what); }

    static std::wstring At(const CList& list, const CEntry& entry) {
        return list.name + L" " + entry.where;
    }

    void CheckVersionText() {
        const std::wstring name = ServerName(kVersionFile);
        std::string bytes;
        if (!fs::is_regular_file(BelowRoot(software_, kVersionFile)) ||
            !ReadBytes(BelowRoot(software_, kVersionFile), bytes)) {
            Problem(name, L"missing; every desktop start then fails to reach the server");
            return;
        }
        const CVersionReading reading = ReadVersionFile(bytes);
        version_text_ = reading.text;
        for (const std::wstring& fault : reading.faults) Problem(name, fault);
        for (const std::wstring& warning : reading.warnings) Warning(name, warning);
    }

    void DecidePackageMode() {
        const std::wstring name = ServerName(kZipList);
        std::error_code error;
        const uint64_t size = fs::file_size(software_ / FsPath(kZipList), error);
        if (error) {
            PrintOut(L"package mode: off (" + name + L" cannot be read)");
            return;
        }
        package_mode_ = size > kPackageModeThreshold;
        PrintOut(L"package mode: " + std::wstring(package_mode_ ? L"on (" : L"off (") + name + L" is " +
                 std::to_wstring(size) + L" bytes, " + (package_mode_ ? L"more" : L"not more") + L" than " +
                 std::to_wstring(kPackageModeThreshold) + L")");
    }

    CList LoadList(const wchar_t* file_name, ListKind kind) {
        CList list;
        list.name = ServerName(file_name);
        list.kind = kind;
        const fs::path file = software_ / FsPath(file_name);
        if (!fs::is_regular_file(file)) {
            Problem(list.name, L"missing");
            return list;
        }
        std::vector<CListFile> files;
        std::wstring error;
        try {
            if (!ReadListFile(file, files, error)) {
                Problem(list.name, error);
                return list;
            }
        } catch (const CIoError&) {
            Problem(list.name, L"cannot be read");
            return list;
        }
        for (const CListFile& element : files) {
            if (!element.below_root) {
                Problem(list.name, element.where + L": a File element that is not directly below the root element; "
                                                   L"the updater cannot remove it from the root when pruning");
                continue;
            }
            ReadEntry(list, element);
        }
        if (files.empty() && (kind != ListKind::kZip || package_mode_))
            Problem(list.name, L"names no files");
        return list;
    }

    void ReadEntry(CList& list, const CListFile& element) {
        const std::wstring where = element.where + L": ";
        const std::optional<std::wstring>& path = element.path;
        const std::optional<std::wstring>& md5 = element.md5;
        const std::optional<std::wstring>& length = element.length;
        std::wstring missing;
        for (auto [value, name] : {std::pair{&path, L"Path"}, std::pair{&md5, L"MD5"}, std::pair{&length, L"Length"}})
            if (!*value) missing += std::wstring(missing.empty() ? L"" : L", ") + name;
        if (!missing.empty()) {
            Problem(list.name, where + L"a File element without " + missing);
            return;
        }
        bool good = true;
        const std::wstring fault = NameFault(*path);
        std::wstring relative = WithoutFirstFolder(*path);
        const std::wstring zip = L".zip";
        if (list.kind == ListKind::kZip && relative.size() > zip.size() &&
            relative.compare(relative.size() - zip.size(), zip.size(), zip) == 0)
            relative.resize(relative.size() - zip.size());
        const std::wstring length_fault = fault.empty() ? LengthFault(relative) : L"";
        if (!fault.empty()) {
            Problem(list.name, where + L"Path \"" + *path + L"\" holds " + fault);
            good = false;
        } else if (!length_fault.empty()) {
            Problem(list.name, where + L"Path \"" + *path + L"\" is too long: " + length_fault);
            good = false;
        } else if (!IsAscii(*path)) {
            Warning(list.name, where + L"Path \"" + *path +
                                   L"\" goes beyond ASCII; desktops request it in their own code page");
        }
        if (!IsDigestText(*md5)) {
            Problem(list.name, where + L"MD5 \"" + *md5 +
                                   L"\" is not 32 upper-case hexadecimal digits, so it never matches");
            good = false;
        }
        const bool digits = !length->empty() && length->size() <= 19 &&
                            length->find_first_not_of(L"0123456789") == std::wstring::npos;
        if (!digits) {
            Problem(list.name, where + L"Length \"" + *length + L"\" is not a decimal number of bytes");
            good = false;
        } else if (std::stoull(*length) > kMaxFileSize) {
            Problem(list.name, where + L"Length " + *length + L" is beyond the " + std::to_wstring(kMaxFileSize) +
                                   L" bytes that desktops read");
            good = false;
        }
        // A SHA256 that is there is checked by every desktop; only those that
        // hold the release key require one.
        const std::optional<core::Sha256> sha256 =
            core::ListedFileOf(std::nullopt, std::nullopt, element.sha256).sha256;
        if (element.sha256 && !sha256) {
            Problem(list.name, where + L"SHA256 \"" + *element.sha256 +
                                   L"\" is not 64 hexadecimal digits, so the file is never proven");
            good = false;
        } else if (!element.sha256 && keys_) {
            Problem(list.name,
                    where + L"a File element without SHA256; desktops that hold the release key refuse it");
            good = false;
        }
        if (good) list.entries.push_back({element.where, *path, *md5, std::stoull(*length), sha256});
    }

    // The file at a server path: its digest, or nothing when it is missing.
    const CFileDigest* Digest(const std::wstring& path) {
        auto found = digests_.find(path);
        if (found == digests_.end()) {
            std::optional<CFileDigest> digest;
            const fs::path file = BelowRoot(software_, path);
            if (fs::is_regular_file(file)) {
                try {
                    digest = DigestFile(file, [this](uint64_t bytes) { progress_.AddBytes(bytes); });
                } catch (const CIoError&) {
                    Problem(ServerName(path), L"cannot be read");
                }
            }
            found = digests_.emplace(path, digest).first;
        }
        return found->second ? &*found->second : nullptr;
    }

    const CPackageContents* Package(const std::wstring& path) {
        auto found = packages_.find(path);
        if (found == packages_.end()) {
            std::optional<CPackageContents> contents;
            const fs::path file = BelowRoot(software_, path);
            if (fs::is_regular_file(file))
                contents = ReadPackage(file, [this](uint64_t bytes) { progress_.AddBytes(bytes); });
            found = packages_.emplace(path, contents).first;
        }
        return found->second ? &*found->second : nullptr;
    }

    // The named file is there with the entry's digest and length.
    void CheckNamedFile(const CList& list, const CEntry& entry, const std::wstring& path) {
        const CFileDigest* digest = Digest(path);
        if (!digest) {
            Problem(ServerName(path), L"missing (named by " + At(list, entry) + L")");
            return;
        }
        if (digest->md5 != entry.md5)
            Problem(ServerName(path), L"its MD5 is " + digest->md5 + L", " + At(list, entry) + L" says " + entry.md5);
        if (digest->length != entry.length)
            Problem(ServerName(path), L"its length is " + std::to_wstring(digest->length) + L" bytes, " +
                                          At(list, entry) + L" says " + std::to_wstring(entry.length));
        if (entry.sha256 && digest->sha256 != entry.sha256)
            Problem(ServerName(path), L"its SHA-256 is " + Sha256Text(*digest->sha256) + L", " + At(list, entry) +
                                          L" says " + Sha256Text(*entry.sha256));
    }

    // The package that a route fetches opens, holds one entry that unpacks as
    // the wanted file, with the wanted content.
    void CheckPackage(const CList& list, const CEntry& entry, const CRoute& route, const std::wstring& wanted_local,
                      const CFileDigest& wanted, const std::wstring& wanted_source) {
        const std::wstring name = ServerName(route.url_path);
        const CPackageContents* contents = Package(route.url_path);
        if (!contents) {
            Problem(name, L"missing (the package of " + At(list, entry) + L")");
            return;
        }
        if (!contents->fault.empty()) {
            Problem(name, contents->fault);
            return;
        }
        const std::wstring unpacked = JoinPath(route.unpack_folder, contents->entry_name);
        if (unpacked != wanted_local)
            Problem(name, L"its entry \"" + contents->entry_name + L"\" unpacks as " + unpacked + L", not as " +
                              wanted_local);
        if (contents->unpacked.md5 != wanted.md5 || contents->unpacked.length != wanted.length)
            Problem(name, L"unpacks to " + DescribeDigest(contents->unpacked) + L", but " + wanted_source +
                              L" has " + DescribeDigest(wanted));
        else if (wanted.sha256 && contents->unpacked.sha256 != wanted.sha256)
            Problem(name, L"unpacks to SHA-256 " + Sha256Text(*contents->unpacked.sha256) + L", but " +
                              wanted_source + L" has " + Sha256Text(*wanted.sha256));
    }

    void CheckPlainList(const CList& list) {
        const bool new_installation = list.kind == ListKind::kAll;
        for (const CEntry& entry : list.entries) {
            CheckNamedFile(list, entry, entry.path);
            if (!package_mode_) {
                const CRoute route = RouteOf(entry.path, new_installation, false);
                const std::wstring wanted = new_installation ? WithoutFirstFolder(entry.path) : entry.path;
                if (route.url_path != entry.path || route.local_path != wanted)
                    Problem(list.name, entry.where + L": " + entry.path +
                                           L": desktops request software/" + SlashPath(route.url_path) +
                                           L" and write " + route.local_path +
                                           L" (the \".zip\" and \"BrivantaAll\" rules of the updater)");
            } else if (!new_installation) {
                // An installed suite fetches the core list's files as packages.
                const CRoute route = RouteOf(entry.path, false, true);
                CheckPackage(list, entry, route, entry.path, CFileDigest{entry.md5, entry.length, entry.sha256},
                             At(list, entry));
            }
            progress_.FileDone();
        }
    }

    void CheckPackageList(const CList& zip, const CList& all) {
        std::set<std::wstring> packed;
        for (const CEntry& entry : zip.entries) {
            progress_.FileDone();
            const CRoute route = RouteOf(entry.path, true, true);
            CheckNamedFile(zip, entry, route.url_path);
            const std::wstring relative = WithoutFirstFolder(entry.path);
            const std::wstring suffix = L".zip";
            if (relative.size() <= suffix.size() || relative.compare(relative.size() - suffix.size(), suffix.size(), suffix) != 0) {
                Problem(zip.name, entry.where + L": " + entry.path +
                                      L" does not end in \".zip\"; a new installation would download the package "
                                      L"under the name of the file it holds");
                continue;
            }
            const std::wstring local = relative.substr(0, relative.size() - suffix.size());
            const std::wstring plain = std::wstring(kPlainFolder) + L"\\" + local;
            packed.insert(plain);
            const CFileDigest* plain_digest = Digest(plain);
            if (!plain_digest) {
                Problem(zip.name, entry.where + L": " + entry.path + L": no plain file " +
                                      ServerName(plain) + L" to compare its content with");
                continue;
            }
            CheckPackage(zip, entry, route, local, *plain_digest, ServerName(plain));
        }
        if (!package_mode_) return;
        // A new installation takes this list as the whole download list.
        for (const CEntry& entry : all.entries)
            if (!packed.count(entry.path))
                Problem(zip.name, L"names no package for " + entry.path + L" (" + At(all, entry) +
                                      L"); a new installation would lack it");
    }

    void CheckServerIni() {
        const fs::path ini = software_ / FsPath(kServerIni);
        if (!fs::exists(ini)) return;
        std::string bytes;
        if (!ReadBytes(ini, bytes)) {
            Problem(ServerName(kServerIni), L"cannot be read");
            return;
        }
        if (IniServerUrl(bytes).empty())
            Problem(ServerName(kServerIni), L"no ServerUrl in section [Update]; desktops discard this copy");
    }

    void CheckManifest() {
        if (!keys_) {
            if (fs::exists(out_dir_ / fs::path(core::kManifestPath)))
                PrintOut(L"signed: " + WideFromUtf8(core::kManifestPath) +
                         L" is there; verify --key KEY_FILE checks it");
            return;
        }
        CManifestCheck check;
        check.out_dir = out_dir_;
        check.keys = &keys_->keys;
        check.key_file = keys_->name;
        check.version_text = version_text_;
        check.now = static_cast<int64_t>(std::time(nullptr));
        check.digest = [this](const std::wstring& path) { return Digest(path); };
        check.problem = [this](const std::wstring& file, const std::wstring& what) { Problem(file, what); };
        CheckSignedRelease(check);
    }

    // What an interrupted build left: its staging area in the tool's folder,
    // and the temporary files that earlier versions of the tool wrote beside
    // their targets (".NAME.publishing") where no list names them.
    void CheckLeftovers() {
        const fs::path tool = out_dir_ / FsPath(kToolFolder);
        const std::wstring tool_name = std::wstring(kToolFolder) + L"/";
        std::error_code error;
        if (fs::is_directory(tool, error)) {
            if (IsLockHeld(tool / FsPath(kLockFile))) {
                Warning(tool_name, L"a build is publishing into this folder now; its temporary files are not checked");
            } else {
                for (fs::directory_iterator it(tool, error), end; !error && it != end; it.increment(error)) {
                    const std::wstring name = DisplayPath(it->path().filename());
                    if (name != kLockFile)
                        Problem(tool_name + name, L"left by an interrupted build; remove it (the next build does)");
                }
            }
        }
        const std::wstring suffix = L".publishing";
        for (fs::recursive_directory_iterator it(software_, error), end; !error && it != end; it.increment(error)) {
            std::wstring name;
            if (!it->is_regular_file(error) || !PathText(it->path().filename(), name)) continue;
            if (name.size() <= suffix.size() + 1 || name[0] != L'.' ||
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            std::wstring relative;
            if (!PathText(it->path().lexically_relative(software_), relative)) continue;
            for (wchar_t& c : relative)
                if (c == L'/') c = L'\\';
            if (!digests_.count(relative) && !packages_.count(relative))
                Problem(ServerName(relative), L"a temporary file left by an interrupted build; no list names it");
        }
    }

    fs::path out_dir_;
    fs::path software_;
    CProgress& progress_;
    const CKeyFile* keys_;
    std::wstring version_text_;
    bool package_mode_ = false;
    std::vector<std::wstring> problems_;
    std::set<std::wstring> problems_seen_;
    std::vector<std::wstring> warnings_;
    std::map<std::wstring, std::optional<CFileDigest>> digests_;
    std::map<std::wstring, std::optional<CPackageContents>> packages_;
};

}  // namespace

int RunVerify(const CCommandLine& line) {
    const fs::path& out_dir = line.operands[0];
    if (!fs::is_directory(out_dir)) {
        PrintError(DisplayPath(out_dir) + L": not a folder");
        return kExitUsage;
    }
    const fs::path software = out_dir / FsPath(kSoftwareFolder);
    if (!fs::is_directory(software)) {
        PrintOut(L"problem: " + std::wstring(kSoftwareFolder) + L"/: missing");
        PrintOut(L"1 problem(s)");
        return kExitProblems;
    }
    std::unique_ptr<CKeyFile> keys;
    if (!line.release_keys.empty()) {
        keys = std::make_unique<CKeyFile>();
        keys->name = DisplayPath(line.release_keys);
        std::string text, why;
        if (!ReadBytes(line.release_keys, text)) {
            PrintError(L"--key " + keys->name + L": cannot be read");
            return kExitUsage;
        }
        if (!keys->keys.Load(text, why)) {
            PrintError(L"--key " + keys->name + L": " + WideFromUtf8(why));
            return kExitUsage;
        }
    }
    CProgress progress("verify", line.quiet);
    return CVerifier(out_dir, progress, keys.get()).Run();
}

}  // namespace publish
