#include "core/stub_switches.h"

#include <cwctype>

namespace core {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

bool WordIs(const std::wstring& word, const wchar_t* name) {
    size_t i = 0;
    for (; name[i] != 0; ++i)
        if (i == word.size() || std::towlower(word[i]) != std::towlower(name[i])) return false;
    return i == word.size();
}

}  // namespace

StubSwitch FindStubSwitch(const std::wstring& command_line) {
    static const struct {
        const wchar_t* name;
        StubSwitch value;
    } kSwitches[] = {{L"RegServer", StubSwitch::kRegServer},
                     {L"UnregServer", StubSwitch::kUnregServer},
                     {L"RegServerPerUser", StubSwitch::kRegServerPerUser},
                     {L"UnregServerPerUser", StubSwitch::kUnregServerPerUser},
                     {L"Service", StubSwitch::kService}};
    for (size_t pos = command_line.find_first_of(L"-/"); pos != std::wstring::npos;
         pos = command_line.find_first_of(L"-/", pos + 1)) {
        size_t end = pos + 1;
        while (end < command_line.size() && !IsBlank(command_line[end])) ++end;
        std::wstring word = command_line.substr(pos + 1, end - pos - 1);
        for (const auto& candidate : kSwitches)
            if (WordIs(word, candidate.name)) return candidate.value;
    }
    return StubSwitch::kNone;
}

}  // namespace core
