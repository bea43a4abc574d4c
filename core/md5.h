// MD5 after RFC 1321, and the text form of a digest used in every file list.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace core {

using Digest = std::array<uint8_t, 16>;

class CCountChecksum {
public:
    CCountChecksum() { Reset(); }
    virtual ~CCountChecksum() = default;

    void Reset();
    void Update(const void* bytes, size_t count);
    // Pads, appends the bit count and yields the digest; the context must be
    // Reset before it is used again.
    Digest Final();

private:
    void Transform(const uint8_t* block);

    uint8_t buffer_[64];
    uint32_t bit_count_[2];  // message length in bits, low word first
    uint32_t state_[4];      // chaining words A, B, C, D
};

// 32 upper-case hexadecimal characters, two per byte, in digest order.
std::wstring DigestText(const Digest& digest);

// Convenience for whole buffers.
Digest Md5Of(const void* bytes, size_t count);

}  // namespace core
