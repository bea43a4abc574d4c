#include "updater/system/registry_view.h"

#include <cwchar>

#ifdef _WIN64

namespace {

bool NamesWow6432Node(const wchar_t* sub_key) {
    static const wchar_t kNode[] = L"Wow6432Node";
    const size_t length = std::wcslen(kNode);
    return ::_wcsnicmp(sub_key, kNode, length) == 0 && (sub_key[length] == L'\\' || sub_key[length] == L'\0');
}

}  // namespace

REGSAM ClassRegistrationView(const wchar_t* sub_key) { return NamesWow6432Node(sub_key) ? 0 : KEY_WOW64_32KEY; }

#else

// The system redirects a 32-bit program by itself; 32-bit Windows has one view.
REGSAM ClassRegistrationView(const wchar_t*) { return 0; }

#endif
