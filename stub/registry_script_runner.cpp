#include "stub/registry_script_runner.h"

#include <shlwapi.h>
#include <string>
#include "framework/handle.h"

namespace {

HKEY RootKey(const std::wstring& root) {
    if (root == L"HKCR") return HKEY_CLASSES_ROOT;
    if (root == L"HKCU") return HKEY_CURRENT_USER;
    if (root == L"HKLM") return HKEY_LOCAL_MACHINE;
    return HKEY_USERS;
}

bool IsMissing(LSTATUS status) { return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND; }

LSTATUS Apply(const core::RegistryOp& op) {
    HKEY root = RootKey(op.root);
    fw::CRegKey key;
    switch (op.kind) {
        case core::RegistryOpKind::kDeleteTree: {
            // SHDeleteKeyW rather than RegDeleteTreeW: Windows XP has only the former.
            LSTATUS status = ::SHDeleteKeyW(root, op.path.c_str());
            return IsMissing(status) ? ERROR_SUCCESS : status;
        }
        case core::RegistryOpKind::kCreateKey:
            return key.Create(root, op.path.c_str(), KEY_WRITE);
        case core::RegistryOpKind::kSetString: {
            LSTATUS status = key.Open(root, op.path.c_str(), KEY_SET_VALUE);
            if (status != ERROR_SUCCESS) return status;
            return ::RegSetValueExW(key.Get(), op.name.empty() ? nullptr : op.name.c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(op.data.c_str()),
                                    static_cast<DWORD>((op.data.size() + 1) * sizeof(wchar_t)));
        }
        case core::RegistryOpKind::kDeleteValue: {
            LSTATUS status = key.Open(root, op.path.c_str(), KEY_SET_VALUE);
            if (status == ERROR_SUCCESS) status = ::RegDeleteValueW(key.Get(), op.name.c_str());
            return IsMissing(status) ? ERROR_SUCCESS : status;
        }
        case core::RegistryOpKind::kDeleteKeyIfLeaf: {
            LSTATUS status = key.Open(root, op.path.c_str(), KEY_READ);
            if (IsMissing(status)) return ERROR_SUCCESS;
            if (status != ERROR_SUCCESS) return status;
            DWORD subkeys = 0;
            status = ::RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
            key.Close();
            if (status != ERROR_SUCCESS || subkeys != 0) return status;
            status = ::RegDeleteKeyW(root, op.path.c_str());
            return IsMissing(status) ? ERROR_SUCCESS : status;
        }
    }
    return ERROR_INVALID_FUNCTION;
}

HRESULT ApplyRegistryOps(const std::vector<core::RegistryOp>& ops) {
    for (const core::RegistryOp& op : ops) {
        LSTATUS status = Apply(op);
        if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    }
    return S_OK;
}

}  // namespace

HRESULT RunRegistryScript(HINSTANCE module, UINT resource_id, const core::ScriptReplacements& replacements,
                          bool registering) {
    HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(resource_id), L"REGISTRY");
    HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
    const char* bytes = loaded ? static_cast<const char*>(::LockResource(loaded)) : nullptr;
    if (!bytes) return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
    int size = static_cast<int>(::SizeofResource(module, found));
    std::wstring text(::MultiByteToWideChar(CP_ACP, 0, bytes, size, nullptr, 0), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, bytes, size, &text[0], static_cast<int>(text.size()));

    core::RegistryScript script;
    std::wstring error;
    if (!core::ParseRegistryScript(text, replacements, &script, &error)) return DISP_E_EXCEPTION;
    // The stub registers for the current user only.
    core::RewriteForCurrentUser(&script);
    return ApplyRegistryOps(registering ? core::RegistrationOps(script) : core::UnregistrationOps(script));
}
