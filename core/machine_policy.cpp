#include "core/machine_policy.h"

#include "core/paths.h"

namespace core {

const wchar_t kPolicyKey[] = L"SOFTWARE\\Policies\\Pellwick";
const wchar_t kPolicyServerUrl[] = L"ServerUrl";
const wchar_t kPolicyRequireSigned[] = L"RequireSignedReleases";
const wchar_t kPolicyReleaseKeys[] = L"ReleaseKeys";
const wchar_t kPolicyLogFile[] = L"LogFile";
const wchar_t kPolicyLockedSuite[] = L"LockSuiteToAdministrators";

namespace {

// Longest text taken: a path, an address, or a handful of PEM keys.
const size_t kMaxTextChars = 64 * 1024;

// The UTF-16 units of data, up to the first zero (a stored text may or may
// not end in one).
std::wstring TextOf(const std::vector<uint8_t>& data) {
    std::wstring text;
    for (size_t i = 0; i + 1 < data.size() && text.size() <= kMaxTextChars; i += 2) {
        const wchar_t c = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        if (c == L'\0') break;
        text += c;
    }
    return text;
}

// The texts of a list: zero-separated, ended by an empty one.
std::vector<std::wstring> TextsOf(const std::vector<uint8_t>& data) {
    std::vector<std::wstring> texts;
    std::wstring current;
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        const wchar_t c = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        if (c != L'\0') {
            current += c;
            continue;
        }
        if (current.empty()) break;
        texts.push_back(current);
        current.clear();
    }
    if (!current.empty()) texts.push_back(current);
    return texts;
}

bool IsText(uint32_t type) { return type == kPolicyText || type == kPolicyExpandText; }

// A key's text as the key file would hold it: ASCII only, "\n" line ends.
std::optional<std::string> PemText(const std::wstring& text) {
    std::string pem;
    for (wchar_t c : text) {
        if (c == L'\r') continue;
        if (c > 0x7E || (c < 0x20 && c != L'\n')) return std::nullopt;
        pem += static_cast<char>(c);
    }
    if (!pem.empty() && pem.back() != '\n') pem += '\n';
    return pem;
}

}  // namespace

std::vector<std::wstring> PolicyValueNames() {
    return {kPolicyServerUrl, kPolicyRequireSigned, kPolicyReleaseKeys, kPolicyLogFile, kPolicyLockedSuite};
}

MachinePolicy ReadMachinePolicy(const std::vector<PolicyValue>& values, std::vector<std::wstring>& problems) {
    MachinePolicy policy;
    for (const PolicyValue& value : values) {
        const std::wstring name = LowerAscii(value.name);
        const auto refuse = [&](const wchar_t* what) { problems.push_back(value.name + L": " + what + L", ignored"); };
        const bool flag = name == LowerAscii(kPolicyRequireSigned) || name == LowerAscii(kPolicyLockedSuite);
        if (flag) {
            const bool is_number = value.type == kPolicyNumber && value.data.size() == 4;
            const uint32_t number = is_number ? value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                                                    (static_cast<uint32_t>(value.data[3]) << 24)
                                              : 2;
            if (number > 1 && name == LowerAscii(kPolicyRequireSigned)) {
                // IT set the switch: a slip in its form must not let the
                // desktop take unsigned releases.
                problems.push_back(value.name + L": not the number 0 or 1, taken as 1: only signed releases");
                policy.require_signed = true;
                continue;
            }
            if (number > 1) {
                refuse(is_number ? L"neither 0 nor 1" : L"not a number");
                continue;
            }
            (name == LowerAscii(kPolicyRequireSigned) ? policy.require_signed : policy.locked_suite) = number == 1;
        } else if (name == LowerAscii(kPolicyReleaseKeys)) {
            // IT meant this desktop to check releases: keys it cannot read
            // refuse them all, rather than let the run go unsigned.
            const auto no_key = [&](const wchar_t* what) {
                problems.push_back(value.name + L": " + what + L", so no release can be checked");
                policy.release_keys_unusable = true;
            };
            std::wstring joined;
            if (IsText(value.type)) {
                joined = TextOf(value.data);
            } else if (value.type == kPolicyTextList) {
                // One line per entry, as the Group Policy editor's list gives a key.
                for (const std::wstring& line : TextsOf(value.data)) joined += line + L"\n";
            } else {
                no_key(L"not a text");
                continue;
            }
            const std::optional<std::string> pem = PemText(joined);
            if (!pem || pem->find_first_not_of('\n') == std::string::npos) {
                no_key(pem ? L"empty" : L"not the text of a key file");
                continue;
            }
            policy.release_keys = pem;
        } else if (name == LowerAscii(kPolicyServerUrl) || name == LowerAscii(kPolicyLogFile)) {
            const std::wstring text = IsText(value.type) ? TextOf(value.data) : std::wstring();
            if (!IsText(value.type) || text.empty() || text.size() > kMaxTextChars) {
                refuse(IsText(value.type) ? L"empty" : L"not a text");
                continue;
            }
            (name == LowerAscii(kPolicyServerUrl) ? policy.server_url : policy.log_file) = text;
        }
    }
    return policy;
}

}  // namespace core
