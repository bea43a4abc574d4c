// The MD5 context must not care how its input is cut into Update calls, and
// a digest's text is always 32 upper-case hexadecimal characters.
#include <algorithm>

#include "core/md5.h"
#include "fuzz/fuzz_input.h"

namespace {

// Piece lengths from a small generator seeded by the first byte: runs of
// short, empty and block-crossing pieces.
class CPieceLengths {
public:
    explicit CPieceLengths(uint8_t seed) : state_(0x9E3779B9u ^ (seed * 0x01000193u)) {}
    size_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        switch (state_ % 4) {
            case 0: return 0;
            case 1: return state_ % 8;
            case 2: return 56 + (state_ >> 8) % 16;  // around the padding limit
            default: return (state_ >> 8) % 200;
        }
    }

private:
    uint32_t state_;
};

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    CPieceLengths lengths(data[0]);
    const uint8_t* message = data + 1;
    size_t message_size = size - 1;

    core::Digest whole = core::Md5Of(message, message_size);

    core::CCountChecksum md5;
    // A context used before must give the same digest once Reset.
    md5.Update(data, size);
    md5.Final();
    md5.Reset();
    for (size_t done = 0; done < message_size;) {
        size_t piece = std::min(lengths.Next(), message_size - done);
        md5.Update(message + done, piece);
        done += piece;
    }
    core::Digest pieces = md5.Final();
    FUZZ_CHECK(pieces == whole, "seed " + std::to_string(data[0]) + ", " + std::to_string(message_size) + " bytes");

    std::wstring text = core::DigestText(whole);
    FUZZ_CHECK(text.size() == 32, fuzz::Printable(text));
    for (size_t i = 0; i < 16; ++i) {
        int high = HexValue(text[2 * i]);
        int low = HexValue(text[2 * i + 1]);
        FUZZ_CHECK(high >= 0 && low >= 0, fuzz::Printable(text));
        FUZZ_CHECK(high * 16 + low == whole[i], fuzz::Printable(text) + " byte " + std::to_string(i));
    }
    return 0;
}
