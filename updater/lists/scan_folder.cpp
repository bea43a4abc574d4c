#include <utility>
#include <vector>
#include "core/paths.h"
#include "framework/file.h"
#include "framework/text.h"
#include "updater/app/update_checker.h"
#include "updater/lists/file_digests.h"
#include "updater/lists/list_document.h"
#include "updater/lists/placement.h"

namespace {

// The size of an ordinary installation; it scales the count and the bar only.
const int kExpectedFiles = 2048;

// Files below a sub-folder named exactly "Brivanta" are listed relative to
// it. The listed path is only a name in the list: the digest is always taken
// from the full path, since the shortened one does not name the file.
std::wstring ListedPath(const std::wstring& full_path) {
    size_t pos = full_path.find(L"\\Brivanta\\");
    return pos == std::wstring::npos ? full_path : full_path.substr(pos + 1);
}

// Every file of the suite below folder that the list names, in the order of
// the walk: its full path and the path the list gives it.
void CollectFiles(const std::wstring& folder, std::vector<std::pair<std::wstring, std::wstring>>& files) {
    std::wstring prefix = folder;
    if (prefix.empty() || prefix.back() != L'\\') prefix += L'\\';

    fw::CFileFind find;
    for (bool more = find.FindFile(prefix + L"*.*"); more; more = find.FindNextFile()) {
        if (find.IsDots()) continue;
        const std::wstring full_path = prefix + find.FileName();
        if (find.IsDirectory()) {
            // A placement's journal holds the files it replaced: no part of the suite.
            if (!IsJournalFolderName(find.FileName())) CollectFiles(full_path, files);
            continue;
        }
        // Nothing after the last dot: the path ends with one.
        if (full_path.back() == L'.') continue;
        std::wstring listed_path = ListedPath(full_path);
        // The suite's temporary folders change all the time; they are never
        // compared.
        if (core::LowerAscii(listed_path).find(L"med3_temp") != std::wstring::npos) continue;
        files.emplace_back(full_path, std::move(listed_path));
    }
}

}  // namespace

void CUpdateChecker::ScanFolder(const std::wstring& folder) {
    std::vector<std::pair<std::wstring, std::wstring>> files;
    CollectFiles(folder, files);
    std::vector<std::wstring> paths;
    paths.reserve(files.size());
    for (const auto& file : files) paths.push_back(file.first);

    // Other threads digest files too: the count shown rises by what all have
    // done, each figure once.
    const int before = files_counter;
    int shown = 0;
    auto show = [this, before, &shown](int done) {
        if (done <= shown) return;
        shown = done;
        files_counter = before + done;
        if (display) {
            display->SetRowText(DisplayList::kStatus, 4, fw::Format(L"已经检查的文件数:%d/2048", files_counter.load()));
            display->SetBarPos(5 + files_counter * 20 / kExpectedFiles);
        }
    };
    const std::vector<std::wstring> digests = DigestFiles(paths, show);
    show(static_cast<int>(files.size()));
    for (size_t i = 0; i < files.size(); ++i) {
        new_file_element = CreateListElement(client_list_doc.Get(), L"File");
        SetStringAttribute(new_file_element.Get(), L"Path", files[i].second);
        SetStringAttribute(new_file_element.Get(), L"MD5", digests[i]);
        AppendListChild(client_root.Get(), new_file_element.Get());
    }
}
