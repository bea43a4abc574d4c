// Registry scripts and the stub's command line from arbitrary text. A parsed
// script must turn into changes that stay below their root, create every key
// before writing to it, and survive the per-user rewrite unchanged in shape.
#include <set>

#include "core/registry_script.h"
#include "core/stub_switches.h"
#include "fuzz/fuzz_input.h"

namespace {

const core::ScriptReplacements kReplacements = {{L"MODULE", L"\"C:\\a b\\zentor.exe\""},
                                                {L"APPID", L"{3DA3043C-9312-4D0E-89D7-EC34FFE7A74D}"}};

size_t CountKeys(const core::ScriptKey& key) {
    size_t count = 1;
    for (const core::ScriptKey& subkey : key.subkeys) count += CountKeys(subkey);
    return count;
}

void CheckOps(const std::vector<core::RegistryOp>& ops, const std::string& shown) {
    for (const core::RegistryOp& op : ops) {
        FUZZ_CHECK(op.root == L"HKCR" || op.root == L"HKCU" || op.root == L"HKLM" || op.root == L"HKU", shown);
        FUZZ_CHECK(!op.path.empty() && op.path.front() != L'\\' && op.path.back() != L'\\', shown);
        FUZZ_CHECK(op.path.find(L"\\\\") == std::wstring::npos, shown);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring text = fuzz::WideFromBytes(data, size);
    std::string shown = fuzz::Printable(text);
    core::FindStubSwitch(text);

    core::RegistryScript script;
    std::wstring error;
    if (!core::ParseRegistryScript(text, kReplacements, &script, &error)) {
        FUZZ_CHECK(!error.empty() && script.roots.empty(), shown);
        return 0;
    }
    size_t keys = 0;
    for (const core::ScriptKey& root : script.roots)
        for (const core::ScriptKey& key : root.subkeys) keys += CountKeys(key);

    std::vector<core::RegistryOp> reg = core::RegistrationOps(script);
    CheckOps(reg, shown);
    std::set<std::wstring> created;
    size_t creations = 0;
    for (const core::RegistryOp& op : reg) {
        std::wstring where = op.root + L"\\" + op.path;
        if (op.kind == core::RegistryOpKind::kCreateKey) {
            created.insert(where);
            ++creations;
        }
        if (op.kind == core::RegistryOpKind::kSetString) FUZZ_CHECK(created.count(where) == 1, shown);
    }
    FUZZ_CHECK(creations == keys, shown);
    CheckOps(core::UnregistrationOps(script), shown);

    core::RewriteForCurrentUser(&script);
    for (const core::ScriptKey& root : script.roots) FUZZ_CHECK(root.name != L"HKCR", shown);
    std::vector<core::RegistryOp> per_user = core::RegistrationOps(script);
    CheckOps(per_user, shown);
    for (const core::RegistryOp& op : core::UnregistrationOps(script)) {
        if (op.root != L"HKCU") continue;
        FUZZ_CHECK(op.path != L"Software" && op.path != L"Software\\Classes", shown);
    }
    return 0;
}
