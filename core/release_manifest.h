// The signed release manifest: what the hospital's IT published, so that a
// desktop with the release key trusts no byte of the server that it does not
// name. The manifest is ASCII text of lines ended by "\n", fields separated
// by one blank:
//
//     pellwick release manifest 1
//     version V:5,0,7,31
//     published 2026-12-13T10:00:00Z
//     expires 2027-01-12T10:00:00Z            (optional)
//     file 0123...cdef 14 software/Brivanta/productinfo.txt
//     file 89ab...4567 70211 software/FileList_Core.xml
//     end
//
// A file line gives the SHA-256 (64 lower-case hexadecimal characters), the
// size in bytes and the path below the server's root. Its signature, RSA
// with SHA-256 (PKCS #1 v1.5) over the manifest's bytes, is published beside
// it; the signature is checked by the platform's cryptography, never here.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace core {

// Below the server's root, beside the lists.
extern const char kManifestPath[];
extern const char kManifestSignaturePath[];
// What a desktop reads of the manifest at most: a manifest names five files.
constexpr uint64_t kManifestLimit = 16 * 1024;
constexpr uint64_t kSignatureLimit = 4096;

using Sha256 = std::array<uint8_t, 32>;

struct ManifestFile {
    std::string path;  // below the server's root, "/" between names
    uint64_t size = 0;
    Sha256 sha256{};
};

struct ReleaseManifest {
    std::string version;               // the version text's value, for people
    int64_t published = 0;             // seconds since 1970-01-01 UTC
    std::optional<int64_t> expires;
    std::vector<ManifestFile> files;

    // The entry for a path, or nullptr when the manifest does not name it.
    const ManifestFile* Find(const std::string& path) const;
};

// The manifest's text, in the order of its fields and files.
std::string FormatManifest(const ReleaseManifest& manifest);

// Reads a manifest's text. False, with why, for anything but the exact form
// above: another header, a line without its end, a missing, repeated or
// unknown field, a digest or size not of its form, a path named twice or one
// that leaves the server's root, a time that is no time, an expiry not after
// the publishing time, text after "end".
bool ReadManifest(const std::string& text, ReleaseManifest& manifest, std::string& why);

// The longest a signed manifest may stay valid: a release that never
// expires would let whoever answers for the server hold desktops on it for
// good, never telling them of a newer one.
constexpr int kMaxValidDays = 365;

// Whether a desktop may act on a manifest whose signature it has checked, at
// its clock's time now, when the newest manifest it accepted before was
// published at newest_accepted.
enum class ManifestAge {
    kUsable,
    kNoExpiry,     // it never expires
    kValidTooLong, // it expires more than kMaxValidDays after its publishing
    kExpired,      // now is past its expiry
    kFromFuture,   // published more than kClockSkew after now: taking it
                   // would refuse every genuine release until that time
    kReplayed,     // published before the newest one accepted
};
constexpr int64_t kClockSkew = 24 * 60 * 60;
ManifestAge CheckManifestAge(const ReleaseManifest& manifest, int64_t now, std::optional<int64_t> newest_accepted);

// "YYYY-MM-DDTHH:MM:SSZ" <-> seconds since 1970-01-01 UTC (years 1970-9999).
std::string FormatUtcTime(int64_t seconds);
std::optional<int64_t> ParseUtcTime(const std::string& text);

// 64 lower-case hexadecimal characters; reading takes exactly that form.
std::string Sha256Text(const Sha256& digest);
std::optional<Sha256> ParseSha256Text(const std::string& text);

}  // namespace core
