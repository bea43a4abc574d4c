// Test helpers for the Windows component tests: a scratch folder that is
// removed after the test, and whole-file reads and writes.
#pragma once
#include <set>
#include <string>

namespace testing_support {

// A fresh folder below the temporary folder, removed with its content when
// the object goes.
class CScratchFolder {
public:
    CScratchFolder();
    ~CScratchFolder();
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    // The folder, without a trailing backslash.
    const std::wstring& Path() const { return path_; }
    // Path() + "\" + relative.
    std::wstring operator/(const std::wstring& relative) const { return path_ + L"\\" + relative; }

private:
    std::wstring path_;
};

void WriteBytes(const std::wstring& path, const std::string& bytes);
// Bytes that show any loss, reordering or text-mode translation: zeros,
// CR LF, high bytes, no repeating period near a transfer's chunk size.
std::string Pattern(size_t size, unsigned seed);
// The names in folder, without "." and "..".
std::set<std::wstring> Entries(const std::wstring& folder);
std::string ReadBytes(const std::wstring& path);
void RemoveTree(const std::wstring& path);

}  // namespace testing_support
