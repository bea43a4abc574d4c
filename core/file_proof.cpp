#include "core/file_proof.h"

namespace core {

namespace {

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
}

std::optional<Digest> DigestFromText(const std::wstring& text) {
    if (text.size() != 32) return std::nullopt;
    Digest digest{};
    for (size_t i = 0; i < digest.size(); ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        digest[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return digest;
}

// Digits only; more than 19 of them is no size a file can have.
std::optional<uint64_t> LengthFromText(const std::wstring& text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    uint64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - L'0');
    }
    return value;
}

}  // namespace

ListedFile ListedFileOf(const std::optional<std::wstring>& length, const std::optional<std::wstring>& md5) {
    ListedFile listed;
    if (length) listed.length = LengthFromText(*length);
    if (md5) listed.digest = DigestFromText(*md5);
    return listed;
}

bool CFileProof::Add(const void* bytes, size_t count) {
    size_ += count;
    if (listed_.length && size_ > *listed_.length) return false;
    if (listed_.limit && size_ > *listed_.limit) return false;
    if (listed_.digest) md5_.Update(bytes, count);
    return true;
}

bool CFileProof::Finish() {
    finished_ = true;
    if (listed_.length && size_ != *listed_.length) return false;
    if (!listed_.digest) return true;
    got_ = md5_.Final();
    return got_ == *listed_.digest;
}

std::wstring CFileProof::Mismatch() const {
    std::wstring expected;
    std::wstring got;
    if (listed_.limit && !listed_.length && !finished_)
        return L"more than " + std::to_wstring(*listed_.limit) + L" bytes, the bound of its kind";
    if (listed_.length) {
        expected = std::to_wstring(*listed_.length) + L" bytes";
        got = finished_ ? std::to_wstring(size_) + L" bytes" : L"more than " + expected;
    }
    if (listed_.digest) {
        expected += (expected.empty() ? L"MD5 " : L", MD5 ") + DigestText(*listed_.digest);
        if (finished_) got += (got.empty() ? L"MD5 " : L", MD5 ") + DigestText(got_);
    }
    return L"expected " + expected + L"; got " + got;
}

}  // namespace core
