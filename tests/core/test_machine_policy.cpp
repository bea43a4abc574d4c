#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>
#include "core/machine_policy.h"

namespace {

using core::PolicyValue;

std::vector<uint8_t> Utf16(const std::wstring& text, bool terminated = true) {
    std::vector<uint8_t> data;
    for (wchar_t c : text) {
        data.push_back(static_cast<uint8_t>(c & 0xFF));
        data.push_back(static_cast<uint8_t>(c >> 8));
    }
    if (terminated) data.insert(data.end(), {0, 0});
    return data;
}

PolicyValue Text(const std::wstring& name, const std::wstring& text) { return {name, core::kPolicyText, Utf16(text)}; }

PolicyValue Number(const std::wstring& name, uint32_t n) {
    return {name, core::kPolicyNumber,
            {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
             static_cast<uint8_t>(n >> 24)}};
}

PolicyValue List(const std::wstring& name, const std::vector<std::wstring>& texts) {
    std::vector<uint8_t> data;
    for (const std::wstring& text : texts) {
        const std::vector<uint8_t> one = Utf16(text);
        data.insert(data.end(), one.begin(), one.end());
    }
    data.insert(data.end(), {0, 0});
    return {name, core::kPolicyTextList, data};
}

const std::wstring kKeyLines[] = {L"-----BEGIN PUBLIC KEY-----", L"MCowBQYDK2VwAyEAabc=", L"-----END PUBLIC KEY-----"};
const std::string kKeyPem = "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEAabc=\n-----END PUBLIC KEY-----\n";

TEST(MachinePolicy, EveryValueIsTakenAsItsType) {
    std::vector<std::wstring> problems;
    const core::MachinePolicy policy = core::ReadMachinePolicy(
        {Text(L"ServerUrl", L"http://his-update/"), Number(L"RequireSignedReleases", 1),
         List(L"ReleaseKeys", {kKeyLines[0], kKeyLines[1], kKeyLines[2]}),
         {L"logfile", core::kPolicyExpandText, Utf16(L"%TEMP%\\pellwick.log")}, Number(L"LockSuiteToAdministrators", 1),
         Text(L"SomethingElse", L"not ours")},
        problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(policy.server_url, L"http://his-update/");
    EXPECT_TRUE(policy.require_signed);
    EXPECT_EQ(policy.release_keys, kKeyPem);
    EXPECT_EQ(policy.log_file, L"%TEMP%\\pellwick.log");
    EXPECT_TRUE(policy.locked_suite);
    EXPECT_TRUE(policy.Any());
}

TEST(MachinePolicy, NoValuesIsNoPolicy) {
    std::vector<std::wstring> problems;
    EXPECT_FALSE(core::ReadMachinePolicy({}, problems).Any());
    EXPECT_FALSE(core::ReadMachinePolicy({Number(L"RequireSignedReleases", 0)}, problems).Any());
    EXPECT_TRUE(problems.empty());
}

// A key pasted as one text (Windows line ends) reads as the key file would.
TEST(MachinePolicy, AKeyAsOneTextReadsLikeTheKeyFile) {
    std::vector<std::wstring> problems;
    const auto policy = core::ReadMachinePolicy(
        {Text(L"ReleaseKeys", kKeyLines[0] + L"\r\n" + kKeyLines[1] + L"\r\n" + kKeyLines[2])}, problems);
    EXPECT_EQ(policy.release_keys, kKeyPem);
    // A text stored without its terminating zero is read whole too.
    const auto unterminated =
        core::ReadMachinePolicy({{L"ServerUrl", core::kPolicyText, Utf16(L"http://x/", false)}}, problems);
    EXPECT_EQ(unterminated.server_url, L"http://x/");
}

struct BadValue {
    const char* what;
    PolicyValue value;
};

void PrintTo(const BadValue& c, std::ostream* os) { *os << c.what; }

class PolicyBadValue : public ::testing::TestWithParam<BadValue> {};

// A value of the wrong form sets nothing, and says so: a policy that IT
// believes in force but that the program ignores must show in the log.
// Where that would weaken the desktop it fails closed instead: a signing
// switch of another form requires signed releases, and keys IT gave that
// cannot be read leave the desktop without a usable key, never without
// policy keys.
TEST_P(PolicyBadValue, IsPassedOverAndNamed) {
    std::vector<std::wstring> problems;
    const core::MachinePolicy policy = core::ReadMachinePolicy({GetParam().value}, problems);
    EXPECT_FALSE(policy.server_url || policy.release_keys || policy.log_file || policy.locked_suite);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].compare(0, GetParam().value.name.size(), GetParam().value.name), 0);
    EXPECT_EQ(policy.require_signed, GetParam().value.name == core::kPolicyRequireSigned);
    EXPECT_EQ(policy.release_keys_unusable, GetParam().value.name == core::kPolicyReleaseKeys);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PolicyBadValue,
    ::testing::Values(BadValue{"signing as text", Text(L"RequireSignedReleases", L"0")},
                      BadValue{"signing as 2", Number(L"RequireSignedReleases", 2)},
                      BadValue{"lock as a short number", {L"LockSuiteToAdministrators", core::kPolicyNumber, {1, 0}}},
                      BadValue{"server as number", Number(L"ServerUrl", 1)},
                      BadValue{"empty server", Text(L"ServerUrl", L"")},
                      BadValue{"empty log", Text(L"LogFile", L"")},
                      BadValue{"keys as number", Number(L"ReleaseKeys", 1)},
                      BadValue{"empty key list", List(L"ReleaseKeys", {})},
                      BadValue{"keys of line ends alone", Text(L"ReleaseKeys", L"\r\n\r\n")},
                      BadValue{"keys with other than ASCII", Text(L"ReleaseKeys", L"-----BEGIN PUBLIC KEY-----\x4e2d")}));

}  // namespace
