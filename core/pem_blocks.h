// The PEM blocks of a key file: "-----BEGIN <label>-----" to
// "-----END <label>-----", each handed whole to the platform's decoder.
#pragma once
#include <string>
#include <vector>

namespace core {

struct PemBlock {
    std::string label;  // "PUBLIC KEY", "PRIVATE KEY", ...
    std::string text;   // from its BEGIN line to its END line, "\n" after each
};

// Every block in file order; text outside blocks is ignored (comments, blank
// lines, "\r" before a line's end). False, with why, for a BEGIN without its
// END, an END without its BEGIN, or a block that ends with another label.
bool ReadPemBlocks(const std::string& text, std::vector<PemBlock>& blocks, std::string& why);

}  // namespace core
