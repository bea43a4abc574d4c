#include "tools/publish/manifest_check.h"

#include <fstream>

#include "core/release_manifest.h"
#include "tools/publish/file_paths.h"
#include "tools/publish/messages.h"
#include "tools/publish/server_layout.h"
#include "tools/publish/signed_manifest.h"
#include "tools/publish/utf8_text.h"

namespace publish {

namespace {

std::wstring Wide(const std::string& ascii) { return WideFromUtf8(ascii); }

// The file's bytes, at most limit + 1 of them; false when it cannot be read.
bool ReadUpTo(const fs::path& path, uint64_t limit, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(static_cast<size_t>(limit + 1), '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) return false;
    bytes.resize(static_cast<size_t>(in.gcount()));
    return true;
}

// The served file's bytes, or a problem: missing, unreadable or beyond what
// desktops read of it.
bool ReadSigned(const CManifestCheck& check, const char* path, uint64_t limit, std::string& bytes) {
    const fs::path file = check.out_dir / fs::path(path);
    if (!fs::is_regular_file(file)) {
        check.problem(Wide(path), L"missing; desktops that hold the release key take nothing from this server");
        return false;
    }
    if (!ReadUpTo(file, limit, bytes)) {
        check.problem(Wide(path), L"cannot be read");
        return false;
    }
    if (bytes.size() > limit) {
        check.problem(Wide(path), L"larger than the " + std::to_wstring(limit) + L" bytes that desktops read");
        return false;
    }
    return true;
}

void CheckAge(const CManifestCheck& check, const core::ReleaseManifest& manifest) {
    const std::wstring name = Wide(core::kManifestPath);
    const std::wstring published = Wide(core::FormatUtcTime(manifest.published));
    const std::wstring expires = manifest.expires ? Wide(core::FormatUtcTime(*manifest.expires)) : L"never";
    PrintOut(L"manifest: version " + Wide(manifest.version) + L", published " + published + L", expires " + expires);
    switch (core::CheckManifestAge(manifest, check.now, std::nullopt)) {
        case core::ManifestAge::kUsable:
        case core::ManifestAge::kReplayed:
            break;
        case core::ManifestAge::kNoExpiry:
            check.problem(name, L"never expires; desktops refuse it (publish the release again)");
            break;
        case core::ManifestAge::kValidTooLong:
            check.problem(name, L"valid for more than " + std::to_wstring(core::kMaxValidDays) +
                                    L" days; desktops refuse it (publish the release again)");
            break;
        case core::ManifestAge::kExpired:
            check.problem(name, L"expired at " + expires + L"; desktops refuse it (publish the release again)");
            break;
        case core::ManifestAge::kFromFuture:
            check.problem(name, L"published at " + published + L", more than a day after this machine's time " +
                                    Wide(core::FormatUtcTime(check.now)) + L"; desktops refuse it until then");
            break;
    }
}

// Every file the manifest names is served with its size and SHA-256.
void CheckNamedFiles(const CManifestCheck& check, const core::ReleaseManifest& manifest) {
    const std::wstring name = Wide(core::kManifestPath);
    const std::string below = Utf8FromWide(kSoftwareFolder) + "/";
    for (const core::ManifestFile& file : manifest.files) {
        const std::wstring path = Wide(file.path);
        if (file.path.compare(0, below.size(), below) != 0) {
            check.problem(name, L"names " + path + L", which is not below software/ where desktops fetch");
            continue;
        }
        std::wstring list_path = Wide(file.path.substr(below.size()));
        for (wchar_t& c : list_path)
            if (c == L'/') c = L'\\';
        const CFileDigest* digest = check.digest(list_path);
        if (!digest) {
            check.problem(path, L"missing (named by " + name + L")");
            continue;
        }
        if (digest->length != file.size)
            check.problem(path, L"its length is " + std::to_wstring(digest->length) + L" bytes, " + name + L" says " +
                                    std::to_wstring(file.size));
        if (digest->sha256 != file.sha256)
            check.problem(path, L"its SHA-256 is " + Wide(core::Sha256Text(*digest->sha256)) + L", " + name +
                                    L" says " + Wide(core::Sha256Text(file.sha256)));
    }
}

}  // namespace

void CheckSignedRelease(const CManifestCheck& check) {
    const std::wstring name = Wide(core::kManifestPath);
    std::string text, signature;
    const bool have_text = ReadSigned(check, core::kManifestPath, core::kManifestLimit, text);
    if (ReadSigned(check, core::kManifestSignaturePath, core::kSignatureLimit, signature) && have_text) {
        const int key = check.keys->Verify(text, signature);
        if (key < 0)
            check.problem(Wide(core::kManifestSignaturePath),
                          L"not a signature of " + name + L" by any key of " + check.key_file);
        else
            PrintOut(L"signature: by key " + std::to_wstring(key + 1) + L" of " + check.key_file);
    }
    if (!have_text) return;
    core::ReleaseManifest manifest;
    std::string why;
    if (!core::ReadManifest(text, manifest, why)) {
        check.problem(name, WideFromUtf8(why));
        return;
    }
    CheckAge(check, manifest);
    // A UTF-16 version text reads with its byte-order mark; build signs the text without it.
    std::wstring version = check.version_text;
    if (!version.empty() && version[0] == 0xFEFF) version.erase(0, 1);
    if (manifest.version != ManifestVersion(version))
        check.problem(name, L"its version \"" + Wide(manifest.version) + L"\" is not the served version text \"" +
                                Wide(ManifestVersion(version)) + L"\"");
    CheckNamedFiles(check, manifest);
    const bool ini_served = fs::exists(check.out_dir / FsPath(kSoftwareFolder) / FsPath(kServerIni));
    for (const std::wstring& path : SignedFiles(ini_served))
        if (!manifest.Find(ManifestPath(path)))
            check.problem(Wide(ManifestPath(path)),
                          L"not named by " + name + L"; desktops that hold the release key refuse it");
}

}  // namespace publish
