// The proof that a downloaded or unpacked file is the one its list entry
// names: its size, its MD5 and, for a signed release, its SHA-256, taken
// while the file is written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include "core/md5.h"
#include "core/release_manifest.h"

namespace core {

// What a list entry states about a file. A part is missing when the list
// gives none, or gives a value that is no size or no digest text: the file is
// then checked for the rest.
struct ListedFile {
    std::optional<uint64_t> length;
    std::optional<Digest> digest;
    // A signed release lists every file's SHA-256: an entry without a usable
    // one then proves nothing.
    std::optional<Sha256> sha256;
    bool sha256_required = false;
    // Not from a list: a bound that no real file of its kind reaches (a
    // version text, a list, a settings copy), so that a broken server can
    // fill neither the disk nor the memory.
    std::optional<uint64_t> limit;
};

// From the entry's Length (decimal digits), MD5 (32 hexadecimal characters,
// either case) and SHA256 (64, either case) attributes as the list holds
// them; the SHA-256 is required when the release is signed.
ListedFile ListedFileOf(const std::optional<std::wstring>& length, const std::optional<std::wstring>& md5,
                        const std::optional<std::wstring>& sha256 = std::nullopt, bool sha256_required = false);

// The bound of a package that holds one listed file: its listed length,
// deflate's worst growth and a ZIP's headers. A file listed without a length
// gives its package the bound of any package.
constexpr uint64_t kPackageHeaders = 256 * 1024;
constexpr uint64_t kPackageLimit = 1024ull * 1024 * 1024;
ListedFile PackageBoundOf(const ListedFile& plain_file);

// SHA-256 of the platform's cryptography (crypto::CSha256).
class CSha256Sink {
public:
    virtual ~CSha256Sink() = default;
    virtual void Add(const void* bytes, size_t count) = 0;
    virtual Sha256 Finish() = 0;
};

// Fed with every block as it is written; the writer stops as soon as Add
// says the file has passed its listed length, so a body or an archive entry
// far larger than listed never fills the disk.
class CFileProof {
public:
    // sha256 computes the SHA-256 when the entry lists one; without it such
    // an entry is never proven.
    explicit CFileProof(const ListedFile& listed, std::unique_ptr<CSha256Sink> sha256 = nullptr)
        : listed_(listed), sha256_(std::move(sha256)) {}

    // False once the bytes so far pass the listed length.
    bool Add(const void* bytes, size_t count);
    // After the last block: true when size and digest are the listed ones.
    // Called once.
    bool Finish();
    // For the log: "expected 12 bytes, MD5 ...; got 13 bytes, MD5 ...", the
    // parts the list gave; "got more than 12 bytes" when Add stopped early.
    std::wstring Mismatch() const;

private:
    ListedFile listed_;
    std::unique_ptr<CSha256Sink> sha256_;
    CCountChecksum md5_;
    uint64_t size_ = 0;
    Digest got_{};
    Sha256 got_sha256_{};
    bool finished_ = false;
};

}  // namespace core
