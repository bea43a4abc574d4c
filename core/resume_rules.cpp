#include "core/resume_rules.h"

#include <iterator>

namespace core {

namespace {

const wchar_t kPartialSuffix[] = L".~part";
const wchar_t kValidatorSuffix[] = L".~part-tag";

bool IsHex(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

wchar_t LowerHex(wchar_t c) { return c >= L'A' && c <= L'F' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool EndsWith(const std::wstring& text, const std::wstring& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// "NAME.<32 hex>" followed by the suffix.
bool HasDigestBefore(const std::wstring& name, size_t suffix_length) {
    if (name.size() < suffix_length + 34) return false;
    const size_t digest = name.size() - suffix_length - 32;
    if (name[digest - 1] != L'.') return false;
    for (size_t i = digest; i < digest + 32; ++i)
        if (!IsHex(name[i])) return false;
    return true;
}

bool IsPrintableAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// Digits only, no sign, no overflow.
std::optional<uint64_t> Decimal(const std::string& text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

}  // namespace

std::optional<std::wstring> PartialPathFor(const std::wstring& target, const std::wstring& md5) {
    if (md5.size() != 32) return std::nullopt;
    std::wstring digest;
    for (wchar_t c : md5) {
        if (!IsHex(c)) return std::nullopt;
        digest += LowerHex(c);
    }
    return target + L"." + digest + kPartialSuffix;
}

std::wstring ValidatorPathFor(const std::wstring& partial) {
    return partial.substr(0, partial.size() - (std::size(kPartialSuffix) - 1)) + kValidatorSuffix;
}

bool IsResumeFileName(const std::wstring& name) {
    for (const std::wstring& suffix : {std::wstring(kPartialSuffix), std::wstring(kValidatorSuffix)})
        if (EndsWith(name, suffix) && HasDigestBefore(name, suffix.size())) return true;
    return false;
}

std::string ResumeValidator(const std::string& etag, const std::string& last_modified) {
    const bool strong_tag = etag.size() >= 2 && etag.front() == '"' && etag.back() == '"';
    const std::string& chosen = strong_tag ? etag : last_modified;
    if (chosen.empty() || chosen.size() > kValidatorLimit || !IsPrintableAscii(chosen)) return std::string();
    return chosen;
}

std::string ResumeHeaders(uint64_t offset, const std::string& validator) {
    return "Range: bytes=" + std::to_string(offset) + "-\r\nIf-Range: " + validator + "\r\n";
}

std::optional<uint64_t> ContinuedTotal(const std::string& content_range, uint64_t offset) {
    const std::string prefix = "bytes ";
    if (content_range.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const size_t dash = content_range.find('-', prefix.size());
    const size_t slash = content_range.find('/', prefix.size());
    if (dash == std::string::npos || slash == std::string::npos || dash > slash) return std::nullopt;
    const auto first = Decimal(content_range.substr(prefix.size(), dash - prefix.size()));
    const auto last = Decimal(content_range.substr(dash + 1, slash - dash - 1));
    const auto total = Decimal(content_range.substr(slash + 1));
    if (!first || !last || !total || *first != offset || *total == 0 || *last != *total - 1 || *first > *last)
        return std::nullopt;
    return total;
}

}  // namespace core
