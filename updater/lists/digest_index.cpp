#include "updater/lists/digest_index.h"

#include <utility>

namespace {

const size_t kDigestLength = 32;

// 0 to 15 for '0'-'9' and 'A'-'F'; -1 for anything else (lower case too).
int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

}  // namespace

CDigestIndex::CDigestIndex(std::wstring text) : text_(std::move(text)) {
    const size_t n = text_.size();
    size_t run_start = 0;
    for (size_t i = 0; i <= n; ++i) {
        if (i < n && HexValue(text_[i]) >= 0) continue;
        // [run_start, i) is a maximal run; take each of its windows once.
        Key key;
        for (size_t start = run_start; start + kDigestLength <= i; ++start)
            if (KeyAt(text_.data() + start, key)) windows_.insert(key);
        run_start = i + 1;
    }
}

bool CDigestIndex::KeyAt(const wchar_t* p, Key& key) {
    key = Key{0, 0};
    for (size_t k = 0; k < kDigestLength; ++k) {
        int v = HexValue(p[k]);
        if (v < 0) return false;
        uint64_t& half = k < 16 ? key.high : key.low;
        half = (half << 4) | static_cast<uint64_t>(v);
    }
    return true;
}

bool CDigestIndex::Contains(const std::wstring& query) const {
    Key key;
    if (query.size() == kDigestLength && KeyAt(query.data(), key)) return windows_.count(key) != 0;
    return text_.find(query) != std::wstring::npos;
}
