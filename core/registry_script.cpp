/*
 * Parses registry script text into a ScriptKey tree and flattens that tree into ordered RegistryOp
 * lists. CScriptParser reads tokens one at a time, handling quotes and %NAME% replacements as it
 * goes, and nests bodies by calling itself. Its only state is the read position, one pushed-back
 * token and the first error. ParseRegistryScript parses into a local tree and hands it out only on
 * success. RewriteForCurrentUser can reshape that tree before RegistrationOps or UnregistrationOps
 * walk it depth first, and IsSharedKey keeps the listed keys from ever being deleted.
 */
#include "core/registry_script.h"

#include <cwctype>

namespace core {

namespace {

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// A quoted token never counts as a brace, "=" or keyword, so '{' or 'val' in quotes is plain text.
struct Token {
    std::wstring text;
    bool quoted = false;
};

class CScriptParser {
public:
    CScriptParser(const std::wstring& text, const ScriptReplacements& replacements)
        : text_(text), replacements_(replacements) {}

    // Each top-level item is a root name followed by a braced body at depth 1. Next returns false
    // both at the end of the text and on a token error, so error_, not the loop ending, decides
    // the result.
    bool Parse(RegistryScript* script) {
        Token token;
        while (Next(&token)) {
            std::wstring root = RootName(token);
            if (root.empty()) return Fail(L"unknown root key '" + token.text + L"'");
            ScriptKey key;
            key.name = root;
            Token open;
            if (!Next(&open) || !IsWord(open, L"{")) return Fail(L"'{' expected after " + root);
            if (!ParseBody(&key, 1)) return false;
            script->roots.push_back(std::move(key));
        }
        return error_.empty();
    }

    const std::wstring& Error() const { return error_; }

private:
    static bool IsWord(const Token& token, const wchar_t* word) { return !token.quoted && token.text == word; }

    // Short or long name in any case maps to the short one: "hkey_local_machine" gives "HKLM".
    static std::wstring RootName(const Token& token) {
        if (token.quoted) return L"";
        static const wchar_t* const kRoots[][2] = {{L"HKCR", L"HKEY_CLASSES_ROOT"},
                                                   {L"HKCU", L"HKEY_CURRENT_USER"},
                                                   {L"HKLM", L"HKEY_LOCAL_MACHINE"},
                                                   {L"HKU", L"HKEY_USERS"}};
        for (const auto& root : kRoots)
            if (EqualNoCase(token.text, root[0]) || EqualNoCase(token.text, root[1])) return root[0];
        return L"";
    }

    // Keeps the first reason, so failures reported while callers unwind do not overwrite it.
    bool Fail(const std::wstring& reason) {
        if (error_.empty()) error_ = reason;
        return false;
    }

    // Reads the next token with its replacements made; false at the end or
    // on an error (then error_ is set).
    bool Next(Token* token) {
        // A pushed-back token is returned as stored, already replaced, so no replacement is
        // applied twice.
        if (pushed_back_) {
            *token = pending_;
            pushed_back_ = false;
            return true;
        }
        while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
        if (pos_ == text_.size()) return false;
        std::wstring raw;
        token->quoted = text_[pos_] == L'\'';
        if (token->quoted) {
            ++pos_;
            for (;;) {
                if (pos_ == text_.size()) return Fail(L"unterminated quoted text");
                if (text_[pos_] == L'\'') {
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == L'\'') {
                        raw += L'\'';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                raw += text_[pos_++];
            }
        } else {
            while (pos_ < text_.size() && !IsBlank(text_[pos_])) raw += text_[pos_++];
        }
        return Replace(raw, &token->text);
    }

    void PushBack(const Token& token) {
        pending_ = token;
        pushed_back_ = true;
    }

    // Replacement values go in literally: a quote or brace in a module path
    // cannot change the structure of the script.
    bool Replace(const std::wstring& raw, std::wstring* out) {
        out->clear();
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != L'%') {
                *out += raw[i];
                continue;
            }
            size_t end = raw.find(L'%', i + 1);
            if (end == std::wstring::npos) return Fail(L"unterminated replacement in '" + raw + L"'");
            std::wstring name = raw.substr(i + 1, end - i - 1);
            if (name.empty()) {
                *out += L'%';
            } else {
                const std::wstring* value = nullptr;
                for (const auto& replacement : replacements_)
                    if (EqualNoCase(replacement.first, name)) value = &replacement.second;
                if (!value) return Fail(L"unknown replacement %" + name + L"%");
                *out += *value;
            }
            i = end;
        }
        return true;
    }

    // Below joins names with backslashes, so a backslash inside a name would point at a deeper key
    // than the script shows.
    bool ValidName(const std::wstring& name) {
        if (name.empty()) return Fail(L"empty key or value name");
        if (name.find(L'\\') != std::wstring::npos) return Fail(L"backslash in name '" + name + L"'");
        return true;
    }

    // "= s 'data'" after a key or value name.
    bool ParseAssignment(std::wstring* data) {
        Token type, value;
        if (!Next(&type)) return Fail(L"value type expected");
        if (type.quoted || !EqualNoCase(type.text, L"s")) return Fail(L"unsupported value type '" + type.text + L"'");
        if (!Next(&value) || IsWord(value, L"{") || IsWord(value, L"}") || IsWord(value, L"="))
            return Fail(L"value expected");
        *data = value.text;
        return true;
    }

    // Keys and named values up to the closing brace of *parent.
    bool ParseBody(ScriptKey* parent, size_t depth) {
        if (depth > kMaxScriptDepth) return Fail(L"keys nested too deep");
        Token token;
        for (;;) {
            if (!Next(&token)) return Fail(L"'}' expected");
            if (IsWord(token, L"}")) return true;
            if (IsWord(token, L"{") || IsWord(token, L"=")) return Fail(L"key name expected before '" + token.text + L"'");
            if (!token.quoted && EqualNoCase(token.text, L"val")) {
                if (depth == 1) return Fail(L"value directly below a root key");
                ScriptValue value;
                Token name, equals;
                if (!Next(&name)) return Fail(L"value name expected");
                value.name = name.text;
                if (!ValidName(value.name)) return false;
                if (!Next(&equals) || !IsWord(equals, L"=")) return Fail(L"'=' expected after val " + value.name);
                if (!ParseAssignment(&value.data)) return false;
                parent->values.push_back(std::move(value));
                continue;
            }
            ScriptKey key;
            // Flag keywords count only unquoted, so a key really named NoRemove must be quoted.
            if (!token.quoted && EqualNoCase(token.text, L"NoRemove")) key.flag = ScriptFlag::kNoRemove;
            if (!token.quoted && EqualNoCase(token.text, L"ForceRemove")) key.flag = ScriptFlag::kForceRemove;
            if (!token.quoted && EqualNoCase(token.text, L"Delete")) return Fail(L"unsupported flag Delete");
            if (key.flag != ScriptFlag::kNone && !Next(&token)) return Fail(L"key name expected");
            if (IsWord(token, L"{") || IsWord(token, L"}") || IsWord(token, L"="))
                return Fail(L"key name expected before '" + token.text + L"'");
            key.name = token.text;
            if (!ValidName(key.name)) return false;
            Token after;
            if (!Next(&after)) return Fail(L"'}' expected");
            if (IsWord(after, L"=")) {
                ScriptValue value;
                if (!ParseAssignment(&value.data)) return false;
                key.values.push_back(std::move(value));
                if (!Next(&after)) return Fail(L"'}' expected");
            }
            // Without a body, the token read ahead belongs to the next item and is pushed back: in
            // "A = s 'x' B", A ends and the next pass reads B. One slot is enough because the next
            // call to Next takes it at once.
            if (IsWord(after, L"{")) {
                if (!ParseBody(&key, depth + 1)) return false;
            } else {
                PushBack(after);
            }
            parent->subkeys.push_back(std::move(key));
        }
    }

    const std::wstring& text_;
    const ScriptReplacements& replacements_;
    size_t pos_ = 0;
    bool pushed_back_ = false;
    Token pending_;
    std::wstring error_;
};

std::wstring Below(const std::wstring& path, const std::wstring& name) {
    return path.empty() ? name : path + L"\\" + name;
}

// Keys that no script removes, whatever it says: removing one would take
// every other program's entries with it. The class keys count both as they
// stand and below the per-user class root.
bool IsSharedKey(const std::wstring& path) {
    std::wstring lowered = path;
    for (wchar_t& c : lowered) c = static_cast<wchar_t>(std::towlower(c));
    const std::wstring classes = L"software\\classes";
    if (lowered == L"software" || lowered == classes) return true;
    if (lowered.compare(0, classes.size() + 1, classes + L"\\") == 0) lowered.erase(0, classes.size() + 1);
    for (const wchar_t* shared : {L"clsid", L"appid", L"typelib", L"interface"})
        if (lowered == shared) return true;
    return false;
}

// Pre-order: DeleteTree before CreateKey gives a ForceRemove key a fresh start, then its values,
// then its subkeys. For the header's example the order is CreateKey CLSID, then DeleteTree and
// CreateKey CLSID\{GUID} with its default value, then LocalServer32 below it with its two values.
void AddRegistration(const std::wstring& root, const std::wstring& parent, const ScriptKey& key,
                     std::vector<RegistryOp>* ops) {
    std::wstring path = Below(parent, key.name);
    if (key.flag == ScriptFlag::kForceRemove && !IsSharedKey(path))
        ops->push_back({RegistryOpKind::kDeleteTree, root, path, L"", L""});
    ops->push_back({RegistryOpKind::kCreateKey, root, path, L"", L""});
    for (const ScriptValue& value : key.values)
        ops->push_back({RegistryOpKind::kSetString, root, path, value.name, value.data});
    for (const ScriptKey& subkey : key.subkeys) AddRegistration(root, path, subkey, ops);
}

// Post-order: subkeys first, then the key's named values, then the key itself if no subkey is
// left. A ForceRemove key goes in one DeleteTree, and its subkeys are not visited. The default
// value has no delete of its own and goes with the key. In the header's example only CLSID\{GUID}
// is deleted as a tree, and CLSID stays.
void AddUnregistration(const std::wstring& root, const std::wstring& parent, const ScriptKey& key,
                       std::vector<RegistryOp>* ops) {
    std::wstring path = Below(parent, key.name);
    const bool shared = IsSharedKey(path);
    if (key.flag == ScriptFlag::kForceRemove && !shared) {
        ops->push_back({RegistryOpKind::kDeleteTree, root, path, L"", L""});
        return;
    }
    for (const ScriptKey& subkey : key.subkeys) AddUnregistration(root, path, subkey, ops);
    if (key.flag == ScriptFlag::kNoRemove || shared) return;
    for (const ScriptValue& value : key.values)
        if (!value.name.empty()) ops->push_back({RegistryOpKind::kDeleteValue, root, path, value.name, L""});
    ops->push_back({RegistryOpKind::kDeleteKeyIfLeaf, root, path, L"", L""});
}

}  // namespace

bool operator==(const RegistryOp& a, const RegistryOp& b) {
    return a.kind == b.kind && a.root == b.root && a.path == b.path && a.name == b.name && a.data == b.data;
}

// On failure *script is left as it was; on success *error is cleared.
bool ParseRegistryScript(const std::wstring& text, const ScriptReplacements& replacements,
                         RegistryScript* script, std::wstring* error) {
    CScriptParser parser(text, replacements);
    RegistryScript parsed;
    bool ok = parser.Parse(&parsed);
    if (ok) {
        *script = std::move(parsed);
        error->clear();
    } else {
        *error = parser.Error();
    }
    return ok;
}

// HKCR { CLSID {...} } becomes HKCU { NoRemove Software { NoRemove Classes { CLSID {...} } } }.
// Roots other than HKCR are left alone.
void RewriteForCurrentUser(RegistryScript* script) {
    for (ScriptKey& root : script->roots) {
        if (root.name != L"HKCR") continue;
        ScriptKey classes;
        classes.name = L"Classes";
        classes.flag = ScriptFlag::kNoRemove;
        classes.subkeys = std::move(root.subkeys);
        ScriptKey software;
        software.name = L"Software";
        software.flag = ScriptFlag::kNoRemove;
        software.subkeys.push_back(std::move(classes));
        root.name = L"HKCU";
        root.subkeys.clear();
        root.subkeys.push_back(std::move(software));
    }
}

// Root keys themselves are never created or removed. The paths of their subkeys start below the
// root, and the subkeys are taken in script order.
std::vector<RegistryOp> RegistrationOps(const RegistryScript& script) {
    std::vector<RegistryOp> ops;
    for (const ScriptKey& root : script.roots)
        for (const ScriptKey& key : root.subkeys) AddRegistration(root.name, L"", key, &ops);
    return ops;
}

std::vector<RegistryOp> UnregistrationOps(const RegistryScript& script) {
    std::vector<RegistryOp> ops;
    for (const ScriptKey& root : script.roots)
        for (const ScriptKey& key : root.subkeys) AddUnregistration(root.name, L"", key, &ops);
    return ops;
}

}  // namespace core
