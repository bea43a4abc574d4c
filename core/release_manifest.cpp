#include "core/release_manifest.h"

#include <cstdio>
#include <set>

namespace core {

const char kManifestPath[] = "software/release-manifest.txt";
const char kManifestSignaturePath[] = "software/release-manifest.sig";

namespace {

const char kHeader[] = "pellwick release manifest 1";
const char kHex[] = "0123456789abcdef";

bool IsDecimal(const std::string& text) {
    if (text.empty() || text.size() > 19) return false;  // below 2^63
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return text.size() == 1 || text[0] != '0';
}

// Printable ASCII without blanks: what a field value may be.
bool IsPlainToken(const std::string& text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (c <= ' ' || c > '~') return false;
    return true;
}

// Names separated by single "/", none empty, "." or "..".
bool IsServerPath(const std::string& path) {
    if (!IsPlainToken(path) || path.front() == '/' || path.back() == '/' || path.find('\\') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(start, end - start);
        if (name.empty() || name == "." || name == "..") return false;
        start = end + 1;
    }
    return true;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::vector<std::string> SplitBlanks(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t end = line.find(' ', start);
        fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return fields;
        start = end + 1;
    }
}

bool Refuse(std::string& why, const std::string& reason) {
    why = reason;
    return false;
}

}  // namespace

const ManifestFile* ReleaseManifest::Find(const std::string& path) const {
    for (const ManifestFile& file : files)
        if (file.path == path) return &file;
    return nullptr;
}

std::string FormatManifest(const ReleaseManifest& manifest) {
    std::string text = std::string(kHeader) + "\n";
    text += "version " + manifest.version + "\n";
    text += "published " + FormatUtcTime(manifest.published) + "\n";
    if (manifest.expires) text += "expires " + FormatUtcTime(*manifest.expires) + "\n";
    for (const ManifestFile& file : manifest.files)
        text += "file " + Sha256Text(file.sha256) + " " + std::to_string(file.size) + " " + file.path + "\n";
    text += "end\n";
    return text;
}

bool ReadManifest(const std::string& text, ReleaseManifest& manifest, std::string& why) {
    manifest = ReleaseManifest();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) return Refuse(why, "the last line has no end: the manifest is cut short");
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.empty() || lines.front() != kHeader) return Refuse(why, "not a release manifest of this format");
    if (lines.back() != "end") return Refuse(why, "no \"end\" line at its end: the manifest is cut short");

    bool has_version = false;
    bool has_published = false;
    std::set<std::string> paths;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::vector<std::string> fields = SplitBlanks(lines[i]);
        const std::string& key = fields[0];
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        if (key == "version" || key == "published" || key == "expires") {
            if (fields.size() != 2 || !IsPlainToken(fields[1])) return Refuse(why, where + key + " is not one value");
            if (key == "version") {
                if (has_version) return Refuse(why, where + "version given twice");
                has_version = true;
                manifest.version = fields[1];
                continue;
            }
            const std::optional<int64_t> time = ParseUtcTime(fields[1]);
            if (!time) return Refuse(why, where + key + " is not a time of the form YYYY-MM-DDTHH:MM:SSZ");
            if (key == "published") {
                if (has_published) return Refuse(why, where + "published given twice");
                has_published = true;
                manifest.published = *time;
            } else {
                if (manifest.expires) return Refuse(why, where + "expires given twice");
                manifest.expires = *time;
            }
        } else if (key == "file") {
            if (fields.size() != 4) return Refuse(why, where + "a file line is: file SHA256 SIZE PATH");
            const std::optional<Sha256> digest = ParseSha256Text(fields[1]);
            if (!digest) return Refuse(why, where + "the SHA-256 is not 64 lower-case hexadecimal characters");
            if (!IsDecimal(fields[2])) return Refuse(why, where + "the size is not a decimal number");
            if (!IsServerPath(fields[3])) return Refuse(why, where + "the path is not a path below the server's root");
            if (!paths.insert(fields[3]).second) return Refuse(why, where + fields[3] + " named twice");
            manifest.files.push_back({fields[3], std::stoull(fields[2]), *digest});
        } else {
            return Refuse(why, where + "unknown field \"" + key + "\"");
        }
    }
    if (!has_version) return Refuse(why, "no version");
    if (!has_published) return Refuse(why, "no publishing time");
    if (manifest.expires && *manifest.expires <= manifest.published)
        return Refuse(why, "it expires before it was published");
    return true;
}

ManifestAge CheckManifestAge(const ReleaseManifest& manifest, int64_t now, std::optional<int64_t> newest_accepted) {
    if (!manifest.expires) return ManifestAge::kNoExpiry;
    if (*manifest.expires - manifest.published > int64_t{kMaxValidDays} * 86400) return ManifestAge::kValidTooLong;
    if (manifest.published > now + kClockSkew) return ManifestAge::kFromFuture;
    if (now >= *manifest.expires) return ManifestAge::kExpired;
    if (newest_accepted && manifest.published < *newest_accepted) return ManifestAge::kReplayed;
    return ManifestAge::kUsable;
}

std::string FormatUtcTime(int64_t seconds) {
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
    char text[64];  // room for any year a 64-bit count of seconds gives
    snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(y), m, d,
             static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return text;
}

std::optional<int64_t> ParseUtcTime(const std::string& text) {
    static const char kForm[] = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != sizeof kForm - 1) return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kForm[i] == 'd' ? !digit : text[i] != kForm[i]) return std::nullopt;
    }
    auto number = [&](size_t at, size_t count) { return std::stoi(text.substr(at, count)); };
    const int y = number(0, 4), mo = number(5, 2), d = number(8, 2);
    const int h = number(11, 2), mi = number(14, 2), s = number(17, 2);
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1970 || mo < 1 || mo > 12 || d < 1) return std::nullopt;
    if (d > kDays[mo - 1] + (mo == 2 && IsLeap(y) ? 1 : 0)) return std::nullopt;
    if (h > 23 || mi > 59 || s > 59) return std::nullopt;
    return DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

std::string Sha256Text(const Sha256& digest) {
    std::string text;
    for (uint8_t byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

std::optional<Sha256> ParseSha256Text(const std::string& text) {
    if (text.size() != 64) return std::nullopt;
    Sha256 digest{};
    for (size_t i = 0; i < 64; ++i) {
        const char c = text[i];
        int value;
        if (c >= '0' && c <= '9') value = c - '0';
        else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
        else return std::nullopt;
        digest[i / 2] = static_cast<uint8_t>(digest[i / 2] << 4 | value);
    }
    return digest;
}

}  // namespace core
