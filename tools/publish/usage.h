#pragma once
#include <string>

namespace publish {

// The text printed by "pellwick-publish help".
std::wstring UsageText();
// Its first lines, printed after a usage error.
std::wstring UsageSynopsis();

}  // namespace publish
