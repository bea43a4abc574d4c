// verify --key: the signed release manifest as a desktop that holds the
// release keys checks it, at this machine's time: its signature by one of
// the keys, its form and age, the files it names against the files served,
// and that it names every file desktops take on its word.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "crypto/release_keys.h"
#include "tools/publish/file_digest.h"

namespace publish {

struct CManifestCheck {
    std::filesystem::path out_dir;
    const crypto::CReleaseKeys* keys = nullptr;
    std::wstring key_file;  // for messages
    std::wstring version_text;  // as the served version text reads
    int64_t now = 0;
    // The digest of a file below software/ ("Brivanta\x"), nullptr when it is missing.
    std::function<const CFileDigest*(const std::wstring& list_path)> digest;
    std::function<void(const std::wstring& file, const std::wstring& what)> problem;
};

// Prints what it found out about the manifest; hands each fault to problem.
void CheckSignedRelease(const CManifestCheck& check);

}  // namespace publish
