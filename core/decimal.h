// The one base-10 conversion of the program, used for settings values and
// version fields: leading white space skipped, an optional sign, digits up to
// the first other character; no digits gives 0. Out-of-range values saturate
// at the limits of a signed 32-bit number.
#pragma once
#include <cstdint>
#include <string>

namespace core {

int32_t ParseDecimal(const std::wstring& text);

}  // namespace core
