#include "updater/net/release_trust.h"

#include <windows.h>
#include <atomic>
#include "core/server_address.h"
#include "crypto/release_keys.h"
#include "crypto/sha256.h"
#include "framework/file.h"
#include "updater/app/log.h"
#include "updater/net/download_file.h"
#include "updater/net/release_state_places.h"
#include "updater/net/version_file.h"
#include "updater/system/access_rights.h"
#include "updater/system/administrator.h"

const wchar_t kReleaseKeyFile[] = L"release-signing.pub";

namespace {

// Where this desktop's keys come from is said once a run, though a run
// checks the server twice.
std::atomic<bool> g_key_source_logged{false};

void LogKeySource(const wchar_t* format, const std::wstring& key_path) {
    if (!g_key_source_logged.exchange(true)) Log(format, key_path.c_str());
}

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

int64_t SecondsNow() {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    const uint64_t ticks = (uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return static_cast<int64_t>(ticks / 10000000ULL) - 11644473600LL;
}

// A small file of the server, bounded; false when it did not arrive whole.
bool FetchSmall(const std::wstring& server_url, const char* path, uint64_t limit, std::string& bytes) {
    const std::wstring local = TempFolder() + L"pellwick-" + Wide(path).substr(Wide(path).rfind(L'/') + 1);
    const bool fetched = DownloadBounded(core::CompleteServerUrl(server_url) + Wide(path), local, limit) == 0;
    try {
        if (fetched) bytes = fw::CFile::ReadAll(local);
    } catch (const fw::CFileError&) {
        ::DeleteFileW(local.c_str());
        return false;
    }
    ::DeleteFileW(local.c_str());
    return fetched;
}

TrustVerdict Refuse(std::wstring& why, const std::wstring& reason, TrustVerdict verdict = TrustVerdict::kUntrusted) {
    why = reason;
    return verdict;
}

bool Mismatch(std::wstring& why, const std::wstring& reason) {
    why = reason;
    return false;
}

}  // namespace

TrustVerdict CReleaseTrust::Establish(const core::MachinePolicy& policy, const std::wstring& settings_folder,
                                      const std::wstring& server_url, std::wstring& why, bool record) {
    signed_ = false;
    manifest_ = core::ReleaseManifest();
    const std::wstring key_path = settings_folder + L"\\" + kReleaseKeyFile;
    const bool key_file = fw::PathExists(key_path);
    const bool policy_keys = policy.release_keys || policy.release_keys_unusable;
    if (!policy_keys && !key_file && !policy.require_signed) {
        LogKeySource(L"release: unsigned run: no ReleaseKeys in the machine policy and no %ls", key_path);
        return TrustVerdict::kTrusted;
    }
    // From here on the run is a signed one, whatever goes wrong.
    signed_ = true;

    std::string key_text;
    std::wstring keys_named;
    if (policy_keys) {
        if (key_file) LogKeySource(L"release: the release keys are the machine policy's ReleaseKeys; %ls is ignored",
                                   key_path);
        if (!policy.release_keys)
            return Refuse(why, L"the machine policy's ReleaseKeys cannot be read as keys", TrustVerdict::kNoUsableKey);
        key_text = *policy.release_keys;
        keys_named = L"the machine policy's ReleaseKeys";
    } else if (key_file) {
        // Whoever can change the key file can sign for this desktop.
        if (OrdinaryUsersCanWrite(key_path) || OrdinaryUsersCanWrite(settings_folder))
            LogKeySource(L"release: ordinary users can write %ls or its folder: the signature guards against "
                         L"the LAN only", key_path);
        try {
            key_text = fw::CFile::ReadAll(key_path);
        } catch (const fw::CFileError&) {
            return Refuse(why, L"the release key file " + key_path + L" cannot be read", TrustVerdict::kNoUsableKey);
        }
        keys_named = L"the release key file " + key_path;
    } else {
        return Refuse(why, L"the machine policy requires signed releases, but gives no ReleaseKeys, and there is no " +
                               key_path, TrustVerdict::kNoUsableKey);
    }
    crypto::CReleaseKeys keys;
    std::string problem;
    if (!keys.Load(key_text, problem))
        return Refuse(why, keys_named + L": " + Wide(problem), TrustVerdict::kNoUsableKey);

    std::string manifest_text;
    std::string signature;
    if (!FetchSmall(server_url, core::kManifestPath, core::kManifestLimit, manifest_text))
        return Refuse(why, L"the server gives no release manifest");
    if (!FetchSmall(server_url, core::kManifestSignaturePath, core::kSignatureLimit, signature))
        return Refuse(why, L"the server gives no signature of its release manifest");
    const int key = keys.Verify(manifest_text, signature);
    if (key < 0)
        return Refuse(why, L"the release manifest is not signed by a release key of this desktop (" + keys_named + L")",
                      TrustVerdict::kNoUsableKey);
    core::ReleaseManifest manifest;
    if (!core::ReadManifest(manifest_text, manifest, problem))
        return Refuse(why, L"the signed release manifest cannot be read: " + Wide(problem));

    const CReleaseStatePlaces places = ReleaseStatePlaces(settings_folder, IsAdministrator());
    const std::optional<int64_t> newest = ReadNewestAccepted(places);
    const std::wstring published = Wide(core::FormatUtcTime(manifest.published));
    switch (core::CheckManifestAge(manifest, SecondsNow(), newest)) {
    case core::ManifestAge::kNoExpiry:
        return Refuse(why, L"the release manifest of " + published + L" never expires: a server could hold this "
                                                                     L"desktop on it for good");
    case core::ManifestAge::kValidTooLong:
        return Refuse(why, L"the release manifest of " + published + L" is valid until " +
                               Wide(core::FormatUtcTime(*manifest.expires)) + L", more than " +
                               std::to_wstring(core::kMaxValidDays) + L" days");
    case core::ManifestAge::kExpired:
        return Refuse(why, L"the release manifest of " + published + L" expired " +
                               Wide(core::FormatUtcTime(*manifest.expires)));
    case core::ManifestAge::kFromFuture:
        return Refuse(why, L"the release manifest claims to be published " + published + L", ahead of this desktop's clock");
    case core::ManifestAge::kReplayed:
        return Refuse(why, L"the release manifest of " + published + L" is older than the one accepted before (" +
                               Wide(core::FormatUtcTime(*newest)) + L"): a replayed release");
    case core::ManifestAge::kUsable:
        break;
    }
    if (record) RecordAccepted(places, manifest.published);
    manifest_ = manifest;
    Log(L"release: manifest of %ls (version %ls, expires %ls) signed by release key %d of %ls", published.c_str(),
        Wide(manifest.version).c_str(), Wide(core::FormatUtcTime(*manifest.expires)).c_str(), key + 1,
        keys_named.c_str());
    return TrustVerdict::kTrusted;
}

bool CReleaseTrust::Names(const char* path) const { return !signed_ || manifest_.Find(path) != nullptr; }

bool CReleaseTrust::Matches(const char* path, const std::wstring& file, std::wstring& why) const {
    if (!signed_) return true;
    const core::ManifestFile* listed = manifest_.Find(path);
    if (!listed) return Mismatch(why, Wide(path) + L" is not in the signed release manifest");
    std::string bytes;
    try {
        bytes = fw::CFile::ReadAll(file);
    } catch (const fw::CFileError&) {
        return Mismatch(why, Wide(path) + L" cannot be read");
    }
    if (bytes.size() != listed->size || crypto::Sha256Of(bytes) != listed->sha256)
        return Mismatch(why, Wide(path) + L" is not the file the signed release manifest names (" +
                               std::to_wstring(bytes.size()) + L" bytes, SHA-256 " +
                               Wide(core::Sha256Text(crypto::Sha256Of(bytes))) + L")");
    return true;
}
