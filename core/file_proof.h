// The proof that a downloaded or unpacked file is the one its list entry
// names: its size and its MD5, taken while the file is written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include "core/md5.h"

namespace core {

// What a list entry states about a file. A part is missing when the list
// gives none, or gives a value that is no size or no digest text: the file is
// then checked for the rest.
struct ListedFile {
    std::optional<uint64_t> length;
    std::optional<Digest> digest;
    // Not from a list: a bound that no real file of its kind reaches (a
    // version text, a list, a settings copy), so that a broken server can
    // fill neither the disk nor the memory.
    std::optional<uint64_t> limit;
};

// From the entry's Length (decimal digits) and MD5 (32 hexadecimal
// characters, either case) attributes as the list holds them.
ListedFile ListedFileOf(const std::optional<std::wstring>& length, const std::optional<std::wstring>& md5);

// Fed with every block as it is written; the writer stops as soon as Add
// says the file has passed its listed length, so a body or an archive entry
// far larger than listed never fills the disk.
class CFileProof {
public:
    explicit CFileProof(const ListedFile& listed) : listed_(listed) {}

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
    CCountChecksum md5_;
    uint64_t size_ = 0;
    Digest got_{};
    bool finished_ = false;
};

}  // namespace core
