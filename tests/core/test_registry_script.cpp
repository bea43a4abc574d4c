#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>
#include "core/registry_script.h"
#include "core/stub_switches.h"

namespace core {
void PrintTo(const RegistryOp& op, std::ostream* os) {
    *os << static_cast<int>(op.kind) << " " << ::testing::PrintToString(op.root + L"\\" + op.path) << " "
        << ::testing::PrintToString(op.name) << " " << ::testing::PrintToString(op.data);
}
}  // namespace core

namespace {

using core::RegistryOp;
using core::RegistryOpKind;

const RegistryOpKind kTree = RegistryOpKind::kDeleteTree;
const RegistryOpKind kCreate = RegistryOpKind::kCreateKey;
const RegistryOpKind kSet = RegistryOpKind::kSetString;
const RegistryOpKind kDelValue = RegistryOpKind::kDeleteValue;
const RegistryOpKind kLeaf = RegistryOpKind::kDeleteKeyIfLeaf;

// The stub's own script, as its resource holds it.
const wchar_t kStubScript[] =
    L"HKCR\r\n{\r\n\tNoRemove CLSID\r\n\t{\r\n"
    L"\t\tForceRemove {F85C1278-E473-4da2-88DF-3CF29A31FFD0} = s 'Brivanta Service Manager (Ver 1.0)'\r\n"
    L"\t\t{\r\n\t\t\tLocalServer32 = s '%MODULE% -nodefault'\r\n\t\t}\r\n\t}\r\n}\r\n";

const core::ScriptReplacements kReplacements = {{L"MODULE", L"\"C:\\Program Files\\Brivanta\\zentor.exe\""},
                                                {L"APPID", L"{3DA3043C-9312-4D0E-89D7-EC34FFE7A74D}"}};

core::RegistryScript ParseOrFail(const std::wstring& text) {
    core::RegistryScript script;
    std::wstring error;
    EXPECT_TRUE(core::ParseRegistryScript(text, kReplacements, &script, &error)) << ::testing::PrintToString(error);
    return script;
}

TEST(RegistryScript, StubScriptRegistersBelowTheCurrentUsersClasses) {
    core::RegistryScript script = ParseOrFail(kStubScript);
    core::RewriteForCurrentUser(&script);
    const std::wstring cls = L"Software\\Classes\\CLSID\\{F85C1278-E473-4da2-88DF-3CF29A31FFD0}";
    std::vector<RegistryOp> expected = {
        {kCreate, L"HKCU", L"Software", L"", L""},
        {kCreate, L"HKCU", L"Software\\Classes", L"", L""},
        {kCreate, L"HKCU", L"Software\\Classes\\CLSID", L"", L""},
        {kTree, L"HKCU", cls, L"", L""},
        {kCreate, L"HKCU", cls, L"", L""},
        {kSet, L"HKCU", cls, L"", L"Brivanta Service Manager (Ver 1.0)"},
        {kCreate, L"HKCU", cls + L"\\LocalServer32", L"", L""},
        {kSet, L"HKCU", cls + L"\\LocalServer32", L"", L"\"C:\\Program Files\\Brivanta\\zentor.exe\" -nodefault"},
    };
    EXPECT_EQ(expected, core::RegistrationOps(script));
    // Software, Classes and CLSID stay; the class goes with its subtree.
    EXPECT_EQ(std::vector<RegistryOp>({{kTree, L"HKCU", cls, L"", L""}}), core::UnregistrationOps(script));
}

TEST(RegistryScript, MachineWideWithoutRewrite) {
    core::RegistryScript script = ParseOrFail(kStubScript);
    std::vector<RegistryOp> ops = core::RegistrationOps(script);
    ASSERT_EQ(6u, ops.size());
    EXPECT_EQ((RegistryOp{kCreate, L"HKCR", L"CLSID", L"", L""}), ops[0]);
}

TEST(RegistryScript, PlainKeysLoseTheirValuesThenGoWhenLeaves) {
    core::RegistryScript script = ParseOrFail(
        L"HKEY_LOCAL_MACHINE { Software { NoRemove Shared { 'My Key' = s 'It''s %% done' "
        L"{ val Path = s '%module%' val 'Two Words' = S x } } } }");
    std::vector<RegistryOp> expected_reg = {
        {kCreate, L"HKLM", L"Software", L"", L""},
        {kCreate, L"HKLM", L"Software\\Shared", L"", L""},
        {kCreate, L"HKLM", L"Software\\Shared\\My Key", L"", L""},
        {kSet, L"HKLM", L"Software\\Shared\\My Key", L"", L"It's % done"},
        {kSet, L"HKLM", L"Software\\Shared\\My Key", L"Path", L"\"C:\\Program Files\\Brivanta\\zentor.exe\""},
        {kSet, L"HKLM", L"Software\\Shared\\My Key", L"Two Words", L"x"},
    };
    EXPECT_EQ(expected_reg, core::RegistrationOps(script));
    std::vector<RegistryOp> expected_unreg = {
        {kDelValue, L"HKLM", L"Software\\Shared\\My Key", L"Path", L""},
        {kDelValue, L"HKLM", L"Software\\Shared\\My Key", L"Two Words", L""},
        {kLeaf, L"HKLM", L"Software\\Shared\\My Key", L"", L""},
    };
    EXPECT_EQ(expected_unreg, core::UnregistrationOps(script));
}

// Whatever a script says, the keys that every program shares are neither
// deleted with a ForceRemove nor removed on unregistration.
TEST(RegistryScript, SharedKeysAreNeverDeleted) {
    core::RegistryScript script = ParseOrFail(
        L"HKCU { ForceRemove Software { ForceRemove Classes { ForceRemove CLSID { ForceRemove {A} } "
        L"AppID { X } } } } HKCR { ForceRemove TypeLib { T } interface { I } Zentor.Application { P } }");
    std::vector<std::wstring> deleted_trees;
    for (const RegistryOp& op : core::RegistrationOps(script))
        if (op.kind == core::RegistryOpKind::kDeleteTree) deleted_trees.push_back(op.path);
    EXPECT_EQ(std::vector<std::wstring>{L"Software\\Classes\\CLSID\\{A}"}, deleted_trees);
    std::vector<RegistryOp> expected_unreg = {
        {core::RegistryOpKind::kDeleteTree, L"HKCU", L"Software\\Classes\\CLSID\\{A}", L"", L""},
        {kLeaf, L"HKCU", L"Software\\Classes\\AppID\\X", L"", L""},
        {kLeaf, L"HKCR", L"TypeLib\\T", L"", L""},
        {kLeaf, L"HKCR", L"interface\\I", L"", L""},
        {kLeaf, L"HKCR", L"Zentor.Application\\P", L"", L""},
        {kLeaf, L"HKCR", L"Zentor.Application", L"", L""},
    };
    EXPECT_EQ(expected_unreg, core::UnregistrationOps(script));
}

TEST(RegistryScript, ReplacementValuesCannotChangeTheStructure) {
    core::RegistryScript script;
    std::wstring error;
    ASSERT_TRUE(core::ParseRegistryScript(L"HKCR { Key = s '%MODULE%' }", {{L"MODULE", L"C:\\Bob's } { x"}},
                                          &script, &error));
    std::vector<RegistryOp> ops = core::RegistrationOps(script);
    ASSERT_EQ(2u, ops.size());
    EXPECT_EQ(L"C:\\Bob's } { x", ops[1].data);
}

TEST(RegistryScript, EmptyScriptChangesNothing) {
    core::RegistryScript script = ParseOrFail(L" \r\n ");
    EXPECT_TRUE(core::RegistrationOps(script).empty());
}

struct MalformedCase {
    const wchar_t* script;
    const wchar_t* reason;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::wstring(c.script)); }

class MalformedScriptTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedScriptTest, IsRefusedWithItsReasonAndLeavesTheResultAlone) {
    core::RegistryScript script = ParseOrFail(L"HKCU { Kept }");
    std::wstring error;
    EXPECT_FALSE(core::ParseRegistryScript(GetParam().script, kReplacements, &script, &error));
    EXPECT_NE(std::wstring::npos, error.find(GetParam().reason)) << ::testing::PrintToString(error);
    ASSERT_EQ(1u, script.roots.size());
    EXPECT_EQ(L"Kept", script.roots[0].subkeys.at(0).name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedScriptTest,
    ::testing::Values(MalformedCase{L"HKXX { A }", L"unknown root"},
                      MalformedCase{L"'HKCR' { A }", L"unknown root"},
                      MalformedCase{L"HKCR A", L"'{' expected"},
                      MalformedCase{L"HKCR { A { B }", L"'}' expected"},
                      MalformedCase{L"HKCR { A } }", L"unknown root"},
                      MalformedCase{L"HKCR { A = d 5 }", L"unsupported value type"},
                      MalformedCase{L"HKCR { A = s }", L"value expected"},
                      MalformedCase{L"HKCR { A = s 'open }", L"unterminated quoted"},
                      MalformedCase{L"HKCR { A = s '%NOPE%' }", L"unknown replacement"},
                      MalformedCase{L"HKCR { A = s '50% off' }", L"unterminated replacement"},
                      MalformedCase{L"HKCR { A\\B }", L"backslash"},
                      MalformedCase{L"HKCR { '' }", L"empty"},
                      MalformedCase{L"HKCR { NoRemove }", L"key name expected"},
                      MalformedCase{L"HKCR { = s 'x' }", L"key name expected"},
                      MalformedCase{L"HKCR { Delete A }", L"unsupported flag"},
                      MalformedCase{L"HKCR { val A = s 'x' }", L"directly below a root"},
                      MalformedCase{L"HKCR { A { val B s 'x' } }", L"'=' expected"},
                      MalformedCase{L"HKCR { A { { } }", L"key name expected"}));

TEST(RegistryScript, NestingIsBounded) {
    std::wstring deep = L"HKCR ";
    for (size_t i = 0; i < core::kMaxScriptDepth + 1; ++i) deep += L"{ K ";
    deep += L"{";
    for (size_t i = 0; i < core::kMaxScriptDepth + 2; ++i) deep += L" }";
    core::RegistryScript script;
    std::wstring error;
    EXPECT_FALSE(core::ParseRegistryScript(deep, kReplacements, &script, &error));
    EXPECT_NE(std::wstring::npos, error.find(L"too deep"));
}

struct SwitchCase {
    const wchar_t* command_line;
    core::StubSwitch expected;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::wstring(c.command_line)); }

class StubSwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(StubSwitchTest, FirstRecognisedSwitchDecides) {
    EXPECT_EQ(GetParam().expected, core::FindStubSwitch(GetParam().command_line));
}

using core::StubSwitch;
INSTANTIATE_TEST_SUITE_P(
    Table, StubSwitchTest,
    ::testing::Values(SwitchCase{L" /regserver", StubSwitch::kRegServer},
                      SwitchCase{L"-RegServer", StubSwitch::kRegServer},
                      SwitchCase{L"/REGSERVER -nodefault /UnregServer", StubSwitch::kRegServer},
                      SwitchCase{L"-nodefault /unregserver", StubSwitch::kUnregServer},
                      SwitchCase{L"/RegServerPerUser", StubSwitch::kRegServerPerUser},
                      SwitchCase{L"-unregserverperuser", StubSwitch::kUnregServerPerUser},
                      SwitchCase{L"/Service", StubSwitch::kService},
                      SwitchCase{L"-Embedding", StubSwitch::kNone},
                      SwitchCase{L"-nodefault", StubSwitch::kNone},
                      SwitchCase{L"", StubSwitch::kNone},
                      SwitchCase{L"RegServer", StubSwitch::kNone},
                      SwitchCase{L"/RegServerX /Services", StubSwitch::kNone},
                      SwitchCase{L"/Reg Server", StubSwitch::kNone},
                      // A word may itself hold the next switch.
                      SwitchCase{L"/x-Service", StubSwitch::kService},
                      SwitchCase{L"/\t-regserver", StubSwitch::kRegServer}));

}  // namespace
