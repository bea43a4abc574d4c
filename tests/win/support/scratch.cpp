#include "tests/win/support/scratch.h"

#include <windows.h>
#include <shellapi.h>
#include <stdexcept>
#include "framework/file.h"
#include "framework/text.h"

namespace testing_support {

CScratchFolder::CScratchFolder() {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    static int counter = 0;
    for (;;) {
        path_ = std::wstring(temp) + fw::Format(L"pellwick-test-%lu-%d", ::GetCurrentProcessId(), ++counter);
        if (::CreateDirectoryW(path_.c_str(), nullptr)) return;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create scratch folder");
    }
}

CScratchFolder::~CScratchFolder() { RemoveTree(path_); }

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    fw::CFile file(path, fw::CFile::Mode::kCreate);
    file.Write(bytes.data(), bytes.size());
}

std::string ReadBytes(const std::wstring& path) { return fw::CFile::ReadAll(path); }

void RemoveTree(const std::wstring& path) {
    fw::CFileFind find;
    for (bool more = find.FindFile(path + L"\\*"); more; more = find.FindNextFile()) {
        if (find.IsDots()) continue;
        std::wstring child = path + L"\\" + find.FileName();
        ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (find.IsDirectory())
            RemoveTree(child);
        else
            ::DeleteFileW(child.c_str());
    }
    find.Close();
    ::RemoveDirectoryW(path.c_str());
}

std::string Pattern(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    unsigned state = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<char>(state >> 23);
    }
    return bytes;
}

std::set<std::wstring> Entries(const std::wstring& folder) {
    std::set<std::wstring> names;
    fw::CFileFind find;
    for (bool more = find.FindFile(folder + L"\\*"); more; more = find.FindNextFile())
        if (!find.IsDots()) names.insert(find.FileName());
    return names;
}

}  // namespace testing_support
