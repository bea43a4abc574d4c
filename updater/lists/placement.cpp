#include "updater/lists/placement.h"

#include <windows.h>
#include <vector>
#include "core/paths.h"
#include "core/placement_journal.h"
#include "framework/text.h"
#include "updater/app/log.h"
#include "updater/system/folder_removal.h"
#include "updater/system/process_control.h"
#include "updater/system/suite_location.h"

const wchar_t kJournalFolderName[] = L"Pellwick.journal";

namespace {

const wchar_t kJournalFile[] = L"\\journal.txt";
// Room left on the volume beyond the files themselves (the journal, the
// file system's own records).
const unsigned long long kSpaceMargin = 1024 * 1024;

bool SameAscii(const std::wstring& a, const std::wstring& b) { return core::LowerAscii(a) == core::LowerAscii(b); }

// Undoes the journal's steps, the last first. Each step may have been taken
// or not: a kept file that is not there was never moved, a file or folder
// that is not there was never made. True when every step is undone.
bool Undo(const core::Journal& journal, const std::wstring& folder) {
    bool whole = true;
    for (auto record = journal.records.rbegin(); record != journal.records.rend(); ++record) {
        const std::wstring target = journal.suite_root + L"\\" + record->path;
        switch (record->step) {
            case core::JournalStep::kReplace: {
                const std::wstring kept = folder + L"\\" + record->kept;
                if (!fw::FileExists(kept)) break;
                ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (!::MoveFileExW(kept.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
                    Log(L"restore: not put back (error %lu): %ls", ::GetLastError(), target.c_str());
                    whole = false;
                }
                break;
            }
            case core::JournalStep::kAdd:
                if (!fw::PathExists(target)) break;
                ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (!::DeleteFileW(target.c_str())) {
                    Log(L"restore: added file not removed (error %lu): %ls", ::GetLastError(), target.c_str());
                    whole = false;
                }
                break;
            case core::JournalStep::kFolder:
                // A folder that holds something else by now stays.
                if (fw::FolderExists(target) && !fw::IsLink(target)) ::RemoveDirectoryW(target.c_str());
                break;
        }
    }
    std::wstring command;
    if (journal.has_class && (!ReadServerCommandLine(ServerKey::kNative, command) || command != journal.class_command)) {
        if (!WriteServerCommandLine(journal.class_command)) {
            Log(L"restore: the class registration could not be written back");
            whole = false;
        }
    }
    return whole;
}

// A refused journal is kept for IT to look at, under a name no run reads.
void SetAside(const std::wstring& folder) {
    for (int n = 1; n < 100; ++n) {
        const std::wstring aside = folder + fw::Format(L".refused%d", n);
        if (!fw::PathExists(aside)) {
            if (::MoveFileW(folder.c_str(), aside.c_str())) Log(L"restore: the journal is set aside as %ls", aside.c_str());
            return;
        }
    }
}

// Plays the journal in folder back onto suite_root. True when the suite is
// wholly as it was (the journal is removed then).
bool PlayBack(const std::wstring& folder, const std::wstring& suite_root) {
    core::Journal journal;
    std::wstring why;
    core::JournalRead read = core::JournalRead::kForeign;
    try {
        read = core::ReadJournal(fw::WideFromUtf8(fw::CFile::ReadAll(folder + kJournalFile)), journal, why);
    } catch (const fw::CFileError& error) {
        why = fw::Format(L"the journal cannot be read (error %lu)", error.error_code);
    }
    if (read == core::JournalRead::kRead && !SameAscii(journal.suite_root, suite_root)) {
        read = core::JournalRead::kDamaged;
        why = L"the journal names another suite: " + journal.suite_root;
    }
    if (read != core::JournalRead::kRead) {
        Log(L"restore: journal refused, nothing restored from it: %ls", why.c_str());
        SetAside(folder);
        return false;
    }
    if (!Undo(journal, folder)) {
        Log(L"restore: incomplete, the journal stays for the next start: %ls", folder.c_str());
        return false;
    }
    ::DeleteFileW((folder + kJournalFile).c_str());
    RemoveFolderTree(folder);
    Log(L"restore: the suite is the release it was before the run: %ls", suite_root.c_str());
    return true;
}

}  // namespace

bool CPlacement::Begin(const std::wstring& suite_root, unsigned long long needed_bytes) {
    suite_root_ = suite_root;
    folder_ = suite_root + L"\\" + kJournalFolderName;
    kept_count_ = 0;
    if (fw::PathExists(folder_ + kJournalFile)) {
        Log(L"placement not begun: the journal of an earlier run is still there: %ls", folder_.c_str());
        return false;
    }
    // What a committed run could not remove.
    if (fw::PathExists(folder_)) RemoveFolderTree(folder_);
    if (!::CreateDirectoryW(folder_.c_str(), nullptr)) {
        Log(L"placement not begun: the journal's folder cannot be made (error %lu): %ls", ::GetLastError(),
            folder_.c_str());
        return false;
    }
    ULARGE_INTEGER available{}, total{}, total_free{};
    if (!::GetDiskFreeSpaceExW(folder_.c_str(), &available, &total, &total_free) ||
        available.QuadPart < needed_bytes + kSpaceMargin) {
        Log(L"placement not begun: %llu bytes free, %llu needed", available.QuadPart, needed_bytes + kSpaceMargin);
        ::RemoveDirectoryW(folder_.c_str());
        return false;
    }
    std::wstring command;
    const bool has_class = ReadServerCommandLine(ServerKey::kNative, command) && !command.empty();
    if (!journal_.TryOpen(folder_ + kJournalFile, fw::CFile::Mode::kCreateReadable) ||
        !Append(core::FormatJournalStart(suite_root, has_class ? &command : nullptr))) {
        Log(L"placement not begun: the journal cannot be written (error %lu)", ::GetLastError());
        journal_.Close();
        RemoveFolderTree(folder_);
        return false;
    }
    Log(L"placement begun: %ls", folder_.c_str());
    return true;
}

bool CPlacement::Append(const std::wstring& line) {
    try {
        const std::string bytes = fw::Utf8FromWide(line);
        journal_.Write(bytes.data(), bytes.size());
    } catch (const fw::CFileError&) {
        return false;
    }
    // On the disk before the step it announces.
    return ::FlushFileBuffers(journal_.Get()) != FALSE;
}

bool CPlacement::MakeParents(const std::wstring& relative) {
    for (size_t pos = relative.find(L'\\'); pos != std::wstring::npos; pos = relative.find(L'\\', pos + 1)) {
        const std::wstring step = relative.substr(0, pos);
        const std::wstring folder = suite_root_ + L"\\" + step;
        // Through a link the file would land outside the suite.
        if (fw::IsLink(folder)) {
            Log(L"file not placed, its folder is a link: %ls", folder.c_str());
            return false;
        }
        if (fw::FolderExists(folder)) continue;
        if (!Append(core::FormatJournalRecord({core::JournalStep::kFolder, step, L""})) ||
            !::CreateDirectoryW(folder.c_str(), nullptr)) {
            Log(L"folder not made (error %lu): %ls", ::GetLastError(), folder.c_str());
            return false;
        }
    }
    return true;
}

bool CPlacement::Place(const std::wstring& source, const std::wstring& destination) {
    const std::wstring prefix = suite_root_ + L"\\";
    if (!IsOpen() || destination.size() <= prefix.size() || !SameAscii(destination.substr(0, prefix.size()), prefix))
        return false;
    const std::wstring relative = destination.substr(prefix.size());
    const std::wstring first_step = relative.substr(0, relative.find(L'\\'));
    if (!core::IsJournalPath(relative) || SameAscii(first_step, kJournalFolderName)) {
        Log(L"file not placed, not a path of the suite: %ls", destination.c_str());
        return false;
    }
    if (sources_ && !sources_->count(PlacementKey(source))) {
        Log(L"file not placed, the download did not bring it: %ls", source.c_str());
        return true;
    }
    if (IsInUpdaterFolder(destination)) {
        Log(L"file not placed, it lies in the updater's own folder: %ls", destination.c_str());
        return true;
    }
    if (!MakeParents(relative)) return false;
    if (fw::FolderExists(destination)) {
        Log(L"file not placed, a folder holds its name: %ls", destination.c_str());
        return false;
    }
    if (fw::PathExists(destination)) {
        const std::wstring kept = core::KeptName(++kept_count_);
        if (!Append(core::FormatJournalRecord({core::JournalStep::kReplace, relative, kept})) ||
            !::MoveFileExW(destination.c_str(), (folder_ + L"\\" + kept).c_str(), 0)) {
            Log(L"file not placed, the old one cannot be kept (error %lu): %ls", ::GetLastError(), destination.c_str());
            return false;
        }
    } else if (!Append(core::FormatJournalRecord({core::JournalStep::kAdd, relative, L""}))) {
        Log(L"file not placed, the journal cannot be written: %ls", destination.c_str());
        return false;
    }
    if (!::CopyFileW(source.c_str(), destination.c_str(), TRUE)) {
        Log(L"file not placed (error %lu): %ls", ::GetLastError(), destination.c_str());
        return false;
    }
    Log(L"file placed: %ls", destination.c_str());
    return true;
}

void CPlacement::Commit() {
    if (!IsOpen()) return;
    journal_.Close();
    // Once the journal is gone the new release stands, whatever happens next.
    ::DeleteFileW((folder_ + kJournalFile).c_str());
    RemoveFolderTree(folder_);
    Log(L"placement committed: %ls", suite_root_.c_str());
}

bool CPlacement::RollBack() {
    if (!IsOpen()) return true;
    journal_.Close();
    return PlayBack(folder_, suite_root_);
}

std::wstring PlacementKey(const std::wstring& path) {
    std::wstring key;
    for (size_t i = 0; i < path.size(); ++i) {
        const wchar_t c = path[i] == L'/' ? L'\\' : path[i];
        if (c == L'\\' && i > 1 && !key.empty() && key.back() == L'\\') continue;
        key += c;
    }
    return core::LowerAscii(key);
}

bool RecoverInterruptedPlacement() {
    // The registered path is filled even when the executable itself is the
    // file that was moved aside.
    std::wstring executable;
    FindSuiteExecutable(executable);
    if (executable.empty()) return false;
    const std::wstring root = core::CutAtLastBackslash(core::CutAtLastBackslash(core::LowerAscii(executable)));
    const std::wstring folder = root + L"\\" + kJournalFolderName;
    if (root.empty() || !fw::FileExists(folder + kJournalFile)) return false;
    Log(L"restore: a placement ended part-way, putting the suite back: %ls", root.c_str());
    KillSuiteProcesses();
    return PlayBack(folder, root);
}
