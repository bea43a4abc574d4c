#include "updater/check/check_report.h"

#include <windows.h>
#include "framework/file.h"
#include "framework/handle.h"
#include "framework/text.h"

void CCheckReport::Section(const std::wstring& title) {
    if (!lines_.empty()) lines_.push_back(std::wstring());
    lines_.push_back(title);
}

void CCheckReport::Add(CheckLevel level, const std::wstring& text) {
    static const wchar_t* const kMarks[] = {L"  [ok]   ", L"  [warn] ", L"  [FAIL] "};
    lines_.push_back(kMarks[static_cast<int>(level)] + text);
    if (level > worst_) worst_ = level;
}

int CCheckReport::ExitCode() const { return static_cast<int>(worst_); }

std::wstring CCheckReport::Text() const {
    std::wstring text;
    for (const std::wstring& line : lines_) text += line + L"\r\n";
    static const wchar_t* const kVerdicts[] = {L"result 0: sound", L"result 1: warnings, see [warn]",
                                               L"result 2: errors, see [FAIL]"};
    return text + L"\r\n" + kVerdicts[ExitCode()] + L"\r\n";
}

namespace {

// A program without a console of its own: the output handle it was given
// (a pipe or file of the script that started it), else the console of the
// command prompt that started it.
void WriteToConsole(const std::wstring& text) {
    HANDLE given = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (given && given != INVALID_HANDLE_VALUE && ::GetFileType(given) != FILE_TYPE_UNKNOWN &&
        ::GetFileType(given) != FILE_TYPE_CHAR) {
        const std::string bytes = fw::Utf8FromWide(text);
        DWORD written = 0;
        ::WriteFile(given, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        return;
    }
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    fw::CHandle console(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    DWORD written = 0;
    if (console.IsValid())
        ::WriteConsoleW(console.Get(), text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::FreeConsole();
}

}  // namespace

bool DeliverReport(const std::wstring& text, const std::wstring& file) {
    WriteToConsole(text);
    try {
        fw::CFile out(file, fw::CFile::Mode::kCreate);
        const std::string bytes = "\xEF\xBB\xBF" + fw::Utf8FromWide(text);
        out.Write(bytes.data(), bytes.size());
    } catch (const fw::CFileError&) {
        return false;
    }
    return true;
}
