#include <gtest/gtest.h>

#include <string>

#include "core/server_address.h"

namespace {

struct AddressCase {
    const char* name;
    const wchar_t* url;
    const wchar_t* expected;
};

std::string CaseName(const ::testing::TestParamInfo<AddressCase>& info) { return info.param.name; }

class NormaliseTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(NormaliseTest, PrefixesSchemeWhenMissing) {
    EXPECT_EQ(GetParam().expected, core::NormaliseServerUrl(GetParam().url));
}

INSTANTIATE_TEST_SUITE_P(
    Table, NormaliseTest,
    ::testing::Values(AddressCase{"BareHostAndPath", L"10.1.2.3/upd", L"http://10.1.2.3/upd"},
                      AddressCase{"AlreadyHttp", L"http://10.1.2.3", L"http://10.1.2.3"},
                      AddressCase{"HttpInsideTheText", L"gw/?to=http://10.1.2.3", L"gw/?to=http://10.1.2.3"},
                      // Only the exact lower-case scheme counts.
                      AddressCase{"UpperCaseScheme", L"HTTP://10.1.2.3", L"http://HTTP://10.1.2.3"},
                      AddressCase{"Https", L"https://10.1.2.3", L"http://https://10.1.2.3"},
                      AddressCase{"Empty", L"", L"http://"}),
    CaseName);

class CompleteTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(CompleteTest, AppendsSeparatorOnce) {
    std::wstring completed = core::CompleteServerUrl(GetParam().url);
    EXPECT_EQ(GetParam().expected, completed);
    EXPECT_EQ(completed, core::CompleteServerUrl(completed)) << "completing twice must change nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Table, CompleteTest,
    ::testing::Values(
        AddressCase{"NumericHost", L"http://10.1.2.3", L"http://10.1.2.3//"},
        AddressCase{"NumericHostWithPort", L"http://10.1.2.3:8080", L"http://10.1.2.3:8080//"},
        AddressCase{"NumericHostOneLevelPath", L"http://10.1.2.3/upd", L"http://10.1.2.3/upd//"},
        AddressCase{"NumericHostSingleSlash", L"http://10.1.2.3/", L"http://10.1.2.3///"},
        AddressCase{"AlreadyCompleted", L"http://10.1.2.3//", L"http://10.1.2.3//"},
        AddressCase{"CompletedPath", L"http://10.1.2.3//upd//", L"http://10.1.2.3//upd//"},
        AddressCase{"BackslashAfterLastDot", L"http://10.1.2.3\\upd", L"http://10.1.2.3\\upd"},
        AddressCase{"HostName", L"http://updates.ward.local", L"http://updates.ward.local//"},
        AddressCase{"DotInPath", L"http://updates/v1.2", L"http://updates/v1.2//"},
        // The scheme's own "//" does not complete an address without a dot.
        AddressCase{"HostNameWithoutDot", L"http://updates", L"http://updates//"},
        AddressCase{"HostNameWithoutDotAndPort", L"http://updates:8080/upd", L"http://updates:8080/upd//"},
        AddressCase{"HostNameWithoutDotCompleted", L"http://updates//", L"http://updates//"},
        AddressCase{"HttpInsideTheText", L"gw/?to=http://10.1.2.3", L"gw/?to=http://10.1.2.3//"},
        AddressCase{"NoSchemeNoDot", L"updates", L"updates//"},
        // The appended "//" must not turn a trailing ':' into a scheme that
        // the next completion judges anew.
        AddressCase{"EndsInColon", L"updates:", L"updates://"},
        AddressCase{"EndsInColonSlash", L"updates:/", L"updates:///"},
        AddressCase{"EmptyHost", L"http://", L"http://"},
        AddressCase{"Empty", L"", L"//"}),
    CaseName);

TEST(ServerAddressTest, NumericHostGivesListUrlWithDoubledSeparator) {
    std::wstring url = core::CompleteServerUrl(core::NormaliseServerUrl(L"10.1.2.3"));
    EXPECT_EQ(L"http://10.1.2.3//software//FileList_Core.xml", url + L"software//FileList_Core.xml");
}

}  // namespace
