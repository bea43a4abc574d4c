#include "core/server_address.h"

namespace core {

std::wstring NormaliseServerUrl(const std::wstring& url) {
    if (url.find(L"http://") != std::wstring::npos) return url;
    return L"http://" + url;
}

std::wstring CompleteServerUrl(const std::wstring& url) {
    // Judged before the parts: "//" appended to an address ending in ':' forms
    // a "://" that would move the part judged next time, and append again.
    if (url.size() >= 2 && url.compare(url.size() - 2, 2, L"//") == 0) return url;
    std::wstring last_part;
    size_t dot = url.rfind(L'.');
    if (dot != std::wstring::npos) {
        last_part = url.substr(dot + 1);
    } else {
        size_t scheme_end = url.find(L"://");
        last_part = scheme_end == std::wstring::npos ? url : url.substr(scheme_end + 3);
    }
    if (last_part.find(L"//") != std::wstring::npos || last_part.find(L'\\') != std::wstring::npos) return url;
    return url + L"//";
}

}  // namespace core
