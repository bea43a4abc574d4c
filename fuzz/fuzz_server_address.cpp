// The server address as the settings give it: normalising always yields an
// address with "http://", completing only ever appends "//" and, applied
// twice, changes nothing.
#include "core/server_address.h"
#include "fuzz/fuzz_input.h"

namespace {

void CheckCompleted(const std::wstring& url) {
    std::wstring completed = core::CompleteServerUrl(url);
    std::string shown = fuzz::Printable(url) + " -> " + fuzz::Printable(completed);
    FUZZ_CHECK(completed == url || completed == url + L"//", shown);
    std::wstring again = core::CompleteServerUrl(completed);
    FUZZ_CHECK(again == completed, shown + " -> " + fuzz::Printable(again));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring url = fuzz::WideFromBytes(data, size);

    std::wstring normalised = core::NormaliseServerUrl(url);
    FUZZ_CHECK(normalised.find(L"http://") != std::wstring::npos, fuzz::Printable(url));
    bool had_scheme = url.find(L"http://") != std::wstring::npos;
    FUZZ_CHECK(normalised == (had_scheme ? url : L"http://" + url), fuzz::Printable(url));
    FUZZ_CHECK(core::NormaliseServerUrl(normalised) == normalised, fuzz::Printable(url));

    CheckCompleted(url);
    CheckCompleted(normalised);
    return 0;
}
