// ParseDecimal against a plain reference that reads into 64 bits and clamps
// once at the end, and the round trip of every 32-bit number through its text.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "core/decimal.h"
#include "fuzz/fuzz_input.h"

namespace {

int32_t ReferenceDecimal(const std::wstring& text) {
    const std::wstring_view white_space = L" \t\n\v\f\r";
    size_t i = 0;
    while (i < text.size() && white_space.find(text[i]) != std::wstring_view::npos) ++i;
    int64_t sign = 1;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) sign = text[i++] == L'-' ? -1 : 1;
    // Far beyond the 32-bit range, yet far from the 64-bit limit.
    const int64_t ceiling = int64_t(1) << 40;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = std::min(value * 10 + (text[i] - L'0'), ceiling);
    value *= sign;
    value = std::max<int64_t>(value, std::numeric_limits<int32_t>::min());
    return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring text = fuzz::WideFromBytes(data, size);
    int32_t parsed = core::ParseDecimal(text);
    int32_t expected = ReferenceDecimal(text);
    FUZZ_CHECK(parsed == expected, fuzz::Printable(text) + " gave " + std::to_string(parsed) + ", expected " +
                                       std::to_string(expected));

    if (size >= 4) {
        int32_t number;
        std::memcpy(&number, data, sizeof number);
        std::wstring written = L" \t" + std::to_wstring(number) + L"x";
        FUZZ_CHECK(core::ParseDecimal(written) == number, fuzz::Printable(written));
    }
    return 0;
}
