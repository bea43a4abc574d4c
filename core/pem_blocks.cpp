#include "core/pem_blocks.h"

namespace core {

namespace {

const char kBegin[] = "-----BEGIN ";
const char kEnd[] = "-----END ";
const char kDashes[] = "-----";

// The label of a "<prefix><label>-----" line, or false.
bool LabelOf(const std::string& line, const std::string& prefix, std::string& label) {
    const size_t dashes = sizeof kDashes - 1;
    if (line.size() <= prefix.size() + dashes || line.compare(0, prefix.size(), prefix) != 0 ||
        line.compare(line.size() - dashes, dashes, kDashes) != 0)
        return false;
    label = line.substr(prefix.size(), line.size() - prefix.size() - dashes);
    return true;
}

}  // namespace

bool ReadPemBlocks(const std::string& text, std::vector<PemBlock>& blocks, std::string& why) {
    blocks.clear();
    bool inside = false;
    PemBlock block;
    size_t start = 0;
    size_t number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string label;
        if (LabelOf(line, kBegin, label)) {
            if (inside) {
                why = "line " + std::to_string(number) + ": a block begins inside another";
                return false;
            }
            inside = true;
            block = PemBlock{label, line + "\n"};
        } else if (LabelOf(line, kEnd, label)) {
            if (!inside || label != block.label) {
                why = "line " + std::to_string(number) + ": an END line without its BEGIN";
                return false;
            }
            block.text += line + "\n";
            blocks.push_back(block);
            inside = false;
        } else if (inside) {
            block.text += line + "\n";
        }
    }
    if (inside) {
        why = "the " + block.label + " block has no END line";
        return false;
    }
    return true;
}

}  // namespace core
