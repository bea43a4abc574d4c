// A signed release: when the hospital's IT has put its release keys beside
// the program, the run trusts nothing of the server that the signed manifest
// does not name, byte for byte. Without a key file the run is as it always
// was.
#pragma once
#include <string>
#include "core/release_manifest.h"

// The key file beside the program (never taken from the server) and the
// newest manifest this desktop accepted (so that a replayed older release
// is refused), both in the settings folder.
extern const wchar_t kReleaseKeyFile[];
extern const wchar_t kReleaseStateFile[];

class CReleaseTrust {
public:
    // Whether this run checks the release: the key file exists.
    bool IsSigned() const { return signed_; }
    const core::ReleaseManifest& Manifest() const { return manifest_; }

    // Looks for the key file in settings_folder; with one, fetches the
    // manifest and its signature from server_url (a completed address) and
    // checks them: signature by one of the keys, form, age against the
    // state file. False, with why for the log, when the release cannot be
    // trusted: the run treats the server as unusable. On success the state
    // file takes the manifest's publishing time.
    bool Establish(const std::wstring& settings_folder, const std::wstring& server_url, std::wstring& why);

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
