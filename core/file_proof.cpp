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

std::wstring WideOf(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

}  // namespace

ListedFile ListedFileOf(const std::optional<std::wstring>& length, const std::optional<std::wstring>& md5,
                        const std::optional<std::wstring>& sha256, bool sha256_required) {
    ListedFile listed;
    if (length) listed.length = LengthFromText(*length);
    if (md5) listed.digest = DigestFromText(*md5);
    if (sha256) {
        std::string lower;
        for (wchar_t c : *sha256) lower += c >= L'A' && c <= L'F' ? static_cast<char>(c - L'A' + L'a')
                                           : c < 0x80 ? static_cast<char>(c) : '?';
        listed.sha256 = ParseSha256Text(lower);
    }
    listed.sha256_required = sha256_required;
    return listed;
}

bool CFileProof::Add(const void* bytes, size_t count) {
    size_ += count;
    if (listed_.length && size_ > *listed_.length) return false;
    if (listed_.limit && size_ > *listed_.limit) return false;
    if (listed_.digest) md5_.Update(bytes, count);
    if (listed_.sha256 && sha256_) sha256_->Add(bytes, count);
    return true;
}

bool CFileProof::Finish() {
    finished_ = true;
    if (listed_.digest) got_ = md5_.Final();
    if (listed_.sha256 && sha256_) got_sha256_ = sha256_->Finish();
    if (listed_.length && size_ != *listed_.length) return false;
    if (listed_.digest && got_ != *listed_.digest) return false;
    if (listed_.sha256_required && !listed_.sha256) return false;
    return !listed_.sha256 || (sha256_ && got_sha256_ == *listed_.sha256);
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
    if (listed_.sha256_required && !listed_.sha256) expected += L", a SHA-256 (the list gives none of its form)";
    if (listed_.sha256) {
        expected += L", SHA-256 " + WideOf(Sha256Text(*listed_.sha256));
        if (finished_ && sha256_) got += L", SHA-256 " + WideOf(Sha256Text(got_sha256_));
    }
    return L"expected " + expected + L"; got " + got;
}

ListedFile PackageBoundOf(const ListedFile& plain_file) {
    ListedFile bound;
    bound.limit = plain_file.length && *plain_file.length <= kPackageLimit
                      ? *plain_file.length + *plain_file.length / 1000 + kPackageHeaders
                      : kPackageLimit;
    return bound;
}

}  // namespace core
