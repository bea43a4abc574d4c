// decision_probe.exe QUESTION: prints the updater's answer as UTF-8 and exits
// with 0, or 1 when the answer is "none"; 2 for an unknown question.
//
//   suite   the suite's executable as found through its class registration
//   win64   1 on 64-bit Windows, else 0
//   product the installer-based suite's product code from the list of
//           installed programs
//   vista   IsVistaOrLater: 1, 0 or -1
//
// The x86_64 build imitates what the shipped 32-bit program sees on 64-bit
// Windows; the tests ask both builds and compare.
#include <windows.h>
#include <cstdio>
#include <string>
#include "framework/text.h"
#include "updater/system/suite_location.h"
#include "updater/system/suite_removal.h"
#include "updater/system/windows_version.h"

namespace {

int Print(const std::wstring& answer) {
    const std::string utf8 = fw::Utf8FromWide(answer);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring question = argc == 2 ? argv[1] : L"";
    if (question == L"suite") {
        std::wstring path;
        return FindSuiteExecutable(path) ? Print(path) : 1;
    }
    if (question == L"win64") return Print(IsWindows64Bit() ? L"1" : L"0");
    if (question == L"product") {
        const std::wstring code = FindSuiteProductCode();
        return code.empty() ? 1 : Print(code);
    }
    if (question == L"vista") return Print(std::to_wstring(IsVistaOrLater()));
    std::fputs("usage: decision_probe.exe suite|win64|product|vista\n", stderr);
    return 2;
}
