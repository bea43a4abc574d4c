// Machine policy values: whatever the registry holds is read without a
// fault; a text taken is never empty, keys taken are the plain text of a key
// file, every value passed over is named, and a signing switch of any form
// leaves the desktop requiring signed releases unless it is a clean 0.
#include "core/machine_policy.h"
#include "fuzz/fuzz_input.h"

namespace {

// The input as registry values: a byte choosing the name (one of the
// program's, or one it does not know), a byte for the type, then the data up
// to the next byte 0xFE.
std::vector<core::PolicyValue> ValuesOf(const uint8_t* data, size_t size) {
    const std::vector<std::wstring> names = core::PolicyValueNames();
    std::vector<core::PolicyValue> values;
    for (size_t i = 0; i + 1 < size;) {
        core::PolicyValue value;
        value.name = data[i] % (names.size() + 1) < names.size() ? names[data[i] % (names.size() + 1)] : L"Other";
        value.type = data[i + 1] % 8;
        i += 2;
        while (i < size && data[i] != 0xFE) value.data.push_back(data[i++]);
        ++i;
        values.push_back(value);
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<core::PolicyValue> values = ValuesOf(data, size);
    std::vector<std::wstring> problems;
    const core::MachinePolicy policy = core::ReadMachinePolicy(values, problems);
    const std::string shown = fuzz::Printable(fuzz::WideFromBytes(data, size));
    FUZZ_CHECK(!policy.server_url || !policy.server_url->empty(), shown);
    FUZZ_CHECK(!policy.log_file || !policy.log_file->empty(), shown);
    if (policy.release_keys) {
        FUZZ_CHECK(!policy.release_keys->empty() && policy.release_keys->back() == '\n', shown);
        for (char c : *policy.release_keys) FUZZ_CHECK(c == '\n' || (c >= 0x20 && c <= 0x7E), shown);
    }
    size_t known = 0;
    // The last signing switch decides (the registry holds one per name).
    bool switch_set = false;
    for (const core::PolicyValue& value : values) {
        if (value.name != L"Other") ++known;
        const bool clean_zero = value.type == core::kPolicyNumber && value.data.size() == 4 && value.data[0] == 0 &&
                                value.data[1] == 0 && value.data[2] == 0 && value.data[3] == 0;
        if (value.name == core::kPolicyRequireSigned) switch_set = !clean_zero;
    }
    FUZZ_CHECK(problems.size() <= known, shown);
    FUZZ_CHECK(!switch_set || policy.require_signed, shown);
    return 0;
}
