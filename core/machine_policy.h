// The machine policy that IT deploys through Group Policy: values below
// HKEY_LOCAL_MACHINE that only administrators and the system can write, and
// that win over Pellwick.ini and over the server's settings copy. The
// administrative templates in policy/ name exactly these values.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace core {

// Below HKEY_LOCAL_MACHINE, in the 64-bit view on 64-bit Windows (where the
// Group Policy client writes it; Windows shares the key between the views).
extern const wchar_t kPolicyKey[];

// The values, by name.
extern const wchar_t kPolicyServerUrl[];       // text: the update server, as ServerUrl
extern const wchar_t kPolicyRequireSigned[];   // number: 1 = only signed releases
extern const wchar_t kPolicyReleaseKeys[];     // text or list of texts: PEM public keys
extern const wchar_t kPolicyLogFile[];         // text: the log, as LogFile
extern const wchar_t kPolicyLockedSuite[];     // number: 1 = a new installation is locked to administrators

// Every name above, in that order.
std::vector<std::wstring> PolicyValueNames();

// Registry value types as the registry gives them.
enum PolicyValueType : uint32_t { kPolicyText = 1, kPolicyExpandText = 2, kPolicyNumber = 4, kPolicyTextList = 7 };

struct PolicyValue {
    std::wstring name;
    uint32_t type = 0;
    std::vector<uint8_t> data;  // as stored: UTF-16LE texts, a little-endian 32-bit number
};

struct MachinePolicy {
    std::optional<std::wstring> server_url;
    bool require_signed = false;
    std::optional<std::string> release_keys;  // PEM text, lines ended by "\n"
    // ReleaseKeys is there but passed over: IT meant this desktop to check
    // releases, so it has no usable key rather than none at all.
    bool release_keys_unusable = false;
    std::optional<std::wstring> log_file;
    bool locked_suite = false;

    bool Any() const {
        return server_url || require_signed || release_keys || log_file || locked_suite;
    }
};

// The policy in the values given. A value of a name the program does not
// know is passed over; one of a known name but the wrong type, or empty, or
// a number other than 0 or 1, is passed over too and named in problems (the
// run logs them), except where passing over would weaken the desktop: a
// RequireSignedReleases of another form counts as 1, and ReleaseKeys that
// cannot be read leave no usable key (release_keys_unusable). An
// expandable text is taken as it is stored.
MachinePolicy ReadMachinePolicy(const std::vector<PolicyValue>& values, std::vector<std::wstring>& problems);

}  // namespace core
