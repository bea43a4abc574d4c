// Registry scripts: the text form in which a COM server keeps its
// registration data (one root key, nested keys in braces, string values),
// read into a tree and turned into the list of registry changes that
// registration or unregistration makes. Nothing here touches a registry: a
// malformed script is refused before the first change is made.
//
//   HKCR
//   {
//       NoRemove CLSID
//       {
//           ForceRemove {GUID} = s 'Text'
//           {
//               LocalServer32 = s '%MODULE% -nodefault'
//               val Name = s 'Data'
//           }
//       }
//   }
//
// Tokens are separated by white space; a quoted token uses single quotes and
// doubles a quote inside. "%NAME%" inside a token is replaced by the value of
// the replacement NAME (compared without regard to case), "%%" by "%".
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace core {

enum class ScriptFlag { kNone, kNoRemove, kForceRemove };

struct ScriptValue {
    std::wstring name;  // empty: the key's default value
    std::wstring data;
};

struct ScriptKey {
    std::wstring name;
    ScriptFlag flag = ScriptFlag::kNone;
    std::vector<ScriptValue> values;
    std::vector<ScriptKey> subkeys;
};

// Top-level keys carry the short root name: "HKCR", "HKCU", "HKLM" or "HKU".
struct RegistryScript {
    std::vector<ScriptKey> roots;
};

using ScriptReplacements = std::vector<std::pair<std::wstring, std::wstring>>;

// Keys nested deeper than this are refused.
constexpr size_t kMaxScriptDepth = 32;

// False, with a short English reason in *error, when the script is malformed:
// unknown root, unbalanced braces, a value type other than 's', an unknown
// replacement, an empty key name or one holding a backslash, nesting too deep.
bool ParseRegistryScript(const std::wstring& text, const ScriptReplacements& replacements,
                         RegistryScript* script, std::wstring* error);

// Registration for the current user: every "HKCR" root becomes "HKCU" with
// its keys moved below "Software\Classes" (both never removed).
void RewriteForCurrentUser(RegistryScript* script);

enum class RegistryOpKind {
    kDeleteTree,       // the key and everything below it; a missing key is no error
    kCreateKey,        // create or open
    kSetString,        // string value `name` (empty: default) = data
    kDeleteValue,      // a missing value is no error
    kDeleteKeyIfLeaf,  // only when it has no subkeys; a missing key is no error
};

struct RegistryOp {
    RegistryOpKind kind;
    std::wstring root;  // short root name
    std::wstring path;  // below the root, backslash-separated
    std::wstring name;
    std::wstring data;
};

bool operator==(const RegistryOp& a, const RegistryOp& b);

// In order: a ForceRemove key is deleted with its subtree, then every key is
// created and its values written before its subkeys. Shared keys (Software,
// Software\Classes, CLSID, AppID, TypeLib, Interface, also below
// Software\Classes) are never deleted, whatever their flag.
std::vector<RegistryOp> RegistrationOps(const RegistryScript& script);
// NoRemove keys and shared keys stay (their subkeys are visited); ForceRemove
// keys go with their subtree; other keys lose the values the script names
// and then go when no subkey is left, subkeys first.
std::vector<RegistryOp> UnregistrationOps(const RegistryScript& script);

}  // namespace core
