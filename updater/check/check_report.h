// The report of the desktop's check (Pellwick.exe /check): lines in
// sections, each marked as sound, a warning or an error, and the exit code a
// deployment script tests.
#pragma once
#include <string>
#include <vector>

enum class CheckLevel { kSound, kWarning, kError };

class CCheckReport {
public:
    void Section(const std::wstring& title);
    void Add(CheckLevel level, const std::wstring& text);
    void Sound(const std::wstring& text) { Add(CheckLevel::kSound, text); }
    void Warning(const std::wstring& text) { Add(CheckLevel::kWarning, text); }
    void Error(const std::wstring& text) { Add(CheckLevel::kError, text); }

    // 0 when every line is sound, 1 with a warning, 2 with an error.
    int ExitCode() const;
    // The whole report, lines ended by "\r\n", with the verdict last.
    std::wstring Text() const;

private:
    std::vector<std::wstring> lines_;
    CheckLevel worst_ = CheckLevel::kSound;
};

// Writes text to the console the program was started from, or to where its
// output was sent, and to file (UTF-8 with a byte-order mark). False when
// the file cannot be written.
bool DeliverReport(const std::wstring& text, const std::wstring& file);
