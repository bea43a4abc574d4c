// What a server answers for a range request, and what it names its file:
// only the exact rest of the held bytes is ever continued, and nothing the
// server sent reaches a header of ours or a file name unchecked.
#include <string>
#include "core/resume_rules.h"
#include "fuzz/fuzz_input.h"

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace

// The first 8 bytes are the offset held; the rest is split at byte 0x01 into
// a Content-Range value, an ETag, a Last-Modified value and an MD5 text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    uint64_t offset = 0;
    for (int i = 0; i < 8; ++i) offset = offset << 8 | data[i];
    std::string parts[4];
    int part = 0;
    for (size_t i = 8; i < size; ++i) {
        if (data[i] == 0x01 && part < 3)
            ++part;
        else
            parts[part] += static_cast<char>(data[i]);
    }

    if (const auto total = core::ContinuedTotal(parts[0], offset)) {
        const std::string exact = "bytes " + std::to_string(offset) + "-" + std::to_string(*total - 1) + "/" +
                                  std::to_string(*total);
        FUZZ_CHECK(offset < *total, parts[0]);
        FUZZ_CHECK(parts[0] == exact || parts[0].find_first_not_of("bytes 0123456789-/") == std::string::npos,
                   parts[0]);
    }

    const std::string validator = core::ResumeValidator(parts[1], parts[2]);
    FUZZ_CHECK(validator.empty() || validator == parts[1] || validator == parts[2], validator);
    FUZZ_CHECK(validator.size() <= core::kValidatorLimit, validator);
    for (unsigned char c : validator) FUZZ_CHECK(c >= 0x20 && c < 0x7F, validator);
    if (!validator.empty()) {
        const std::string headers = core::ResumeHeaders(offset, validator);
        FUZZ_CHECK(headers.find("\r\n") == headers.find("\r\nIf-Range: "), headers);
    }

    const std::wstring target = L"C:\\E198EAB7\\Brivanta\\program\\a.dll";
    const std::wstring md5 = fuzz::WideFromBytes(reinterpret_cast<const uint8_t*>(parts[3].data()), parts[3].size());
    if (const auto partial = core::PartialPathFor(target, md5)) {
        FUZZ_CHECK(partial->compare(0, target.size() + 1, target + L".") == 0, Narrow(*partial));
        FUZZ_CHECK(partial->size() == target.size() + 39, Narrow(*partial));
        FUZZ_CHECK(partial->find_first_of(L"\\/:", target.size()) == std::wstring::npos, Narrow(*partial));
        FUZZ_CHECK(core::IsResumeFileName(*partial) && core::IsResumeFileName(core::ValidatorPathFor(*partial)),
                   Narrow(*partial));
    }
    return 0;
}
