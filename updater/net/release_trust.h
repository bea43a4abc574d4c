// A signed release: when the hospital's IT has given this desktop release
// keys (by machine policy, or in a key file beside the program), the run
// trusts nothing of the server that the signed manifest does not name, byte
// for byte. Without keys, and without a policy that asks for them, the run
// is as it always was.
#pragma once
#include <string>
#include "core/machine_policy.h"
#include "core/release_manifest.h"

// The key file beside the program (never taken from the server), used when
// the machine policy gives no ReleaseKeys.
extern const wchar_t kReleaseKeyFile[];

enum class TrustVerdict {
    kTrusted,      // an unsigned run, or a signed release checked
    kUntrusted,    // the release cannot be trusted
    kNoUsableKey,  // keys missing (where the policy asks for them), unreadable,
                   // damaged, or none of them signed the manifest
};

class CReleaseTrust {
public:
    // Whether this run checks the release: it has keys, or should have.
    bool IsSigned() const { return signed_; }
    const core::ReleaseManifest& Manifest() const { return manifest_; }

    // Takes the keys of the policy, else of the key file in settings_folder;
    // with keys, fetches the manifest and its signature from server_url (a
    // completed address) and checks them: signature by one of the keys,
    // form, expiry, age against the newest release accepted before
    // (release_state_places.h). Anything but kTrusted comes with why, for the
    // log: the run treats the server as unusable. On success the manifest's
    // publishing time is recorded as the newest accepted, unless record is
    // false (the desktop's check, which changes nothing).
    TrustVerdict Establish(const core::MachinePolicy& policy, const std::wstring& settings_folder,
                           const std::wstring& server_url, std::wstring& why, bool record = true);

    // For a signed run: whether the file's bytes are those the manifest
    // names for path (a kManifestPath-style path), with why when not.
    // Always true for an unsigned run.
    bool Matches(const char* path, const std::wstring& file, std::wstring& why) const;
    // Whether the manifest names path at all (true for an unsigned run).
    bool Names(const char* path) const;

private:
    bool signed_ = false;
    core::ReleaseManifest manifest_;
};
