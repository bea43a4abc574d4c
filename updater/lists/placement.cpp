#include "updater/lists/placement.h"

#include <windows.h>
#include <algorithm>
#include <functional>
#include <map>
#include <vector>
#include "core/decimal.h"
#include "core/paths.h"
#include "core/placement_journal.h"
#include "framework/handle.h"
#include "framework/text.h"
#include "updater/app/log.h"
#include "updater/lists/file_md5.h"
#include "updater/lists/placement_files.h"
#include "updater/system/folder_removal.h"
#include "updater/system/process_control.h"
#include "updater/system/suite_location.h"
#include "updater/system/windows_version.h"

const wchar_t kJournalFolderName[] = L"Pellwick.journal";

namespace {

const wchar_t kJournalFile[] = L"\\journal.txt";
const int kFreshJournalNames = 9;
// How many starts try to finish a restore before it is left to IT.
const wchar_t kAttemptsFile[] = L"\\restore-attempts.txt";
const int kRestoreAttempts = 3;
// Room left on the volume beyond the files themselves (the journal, the
// file system's own records).
const unsigned long long kSpaceMargin = 1024 * 1024;

bool SameAscii(const std::wstring& a, const std::wstring& b) { return core::LowerAscii(a) == core::LowerAscii(b); }

// The size and MD5 (lower case) of a file as the journal records them.
bool Fingerprint(const std::wstring& path, unsigned long long& size, std::wstring& md5) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    try {
        md5 = core::LowerAscii(GetFileMD5(path));
    } catch (const fw::CFileError&) {
        return false;
    }
    return true;
}

// A file the run placed that holds something else now was changed since
// (the suite repaired or reinstalled by hand): it is no longer the run's to undo.
bool ChangedSincePlaced(const std::wstring& target, const core::JournalRecord* placed) {
    if (!placed || !fw::FileExists(target)) return false;
    unsigned long long size = 0;
    std::wstring md5;
    return Fingerprint(target, size, md5) && (size != placed->size || md5 != placed->md5);
}

// The first folder below the suite root on the way to a journal path that is
// a link or another reparse point (through it a step would act outside the
// suite); empty when there is none.
std::wstring LinkOnTheWay(const std::wstring& suite_root, const std::wstring& path) {
    for (size_t pos = path.find(L'\\'); pos != std::wstring::npos; pos = path.find(L'\\', pos + 1)) {
        const std::wstring folder = suite_root + L"\\" + path.substr(0, pos);
        if (fw::IsLink(folder)) return folder;
    }
    return std::wstring();
}

// Undoes the journal's steps, the last first. Each step may have been taken
// or not: a kept file that is not there was never moved, a file or folder
// that is not there was never made. True when every step is undone.
bool Undo(const core::Journal& journal, const std::wstring& folder, CPlacementFiles& files) {
    bool whole = true;
    std::map<std::wstring, const core::JournalRecord*> placed;
    for (const core::JournalRecord& record : journal.records)
        if (record.step == core::JournalStep::kPlaced) placed[core::LowerAscii(record.path)] = &record;
    for (auto record = journal.records.rbegin(); record != journal.records.rend(); ++record) {
        const std::wstring target = journal.suite_root + L"\\" + record->path;
        const auto found = placed.find(core::LowerAscii(record->path));
        if (record->step != core::JournalStep::kFolder && record->step != core::JournalStep::kPlaced &&
            ChangedSincePlaced(target, found == placed.end() ? nullptr : found->second)) {
            Log(L"restore: left as it is, it no longer holds what the run placed: %ls", target.c_str());
            continue;
        }
        switch (record->step) {
            case core::JournalStep::kPlaced:
                break;
            case core::JournalStep::kReplace: {
                const std::wstring kept = folder + L"\\" + record->kept;
                if (!fw::FileExists(kept)) break;
                ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (!files.Move(kept, target, MOVEFILE_REPLACE_EXISTING)) {
                    Log(L"restore: not put back (error %lu): %ls", ::GetLastError(), target.c_str());
                    whole = false;
                }
                break;
            }
            case core::JournalStep::kAdd:
                if (!fw::PathExists(target)) break;
                if (!files.Delete(target)) {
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
    // Each view as it was, where the run left it otherwise.
    for (const core::ClassView view : {core::ClassView::k32, core::ClassView::k64}) {
        const std::optional<std::wstring>& before = journal.classes[static_cast<int>(view)];
        std::wstring command;
        if (!before || (ReadServerCommandLine(view, command) && command == *before)) continue;
        if (!WriteServerCommandLine(view, *before)) {
            Log(L"restore: the class registration (%ls view) could not be written back",
                view == core::ClassView::k64 ? L"64-bit" : L"32-bit");
            whole = false;
        }
    }
    return whole;
}

// A committed run's leftovers: the release it placed stands, so only the
// kept files and then the journal go. True when the journal is gone.
bool RollForward(const core::Journal& journal, const std::wstring& folder, CPlacementFiles& files) {
    for (const core::JournalRecord& record : journal.records) {
        const std::wstring kept = folder + L"\\" + record.kept;
        if (record.step == core::JournalStep::kReplace && fw::PathExists(kept) && !files.Delete(kept))
            Log(L"a kept file of a committed run stays (error %lu): %ls", ::GetLastError(), kept.c_str());
    }
    if (!files.Delete(folder + kJournalFile)) {
        Log(L"the journal of a committed run cannot be removed yet (error %lu): %ls", ::GetLastError(), folder.c_str());
        return false;
    }
    RemoveFolderTree(folder);
    return true;
}

// Refused journals kept for IT to look at: at most this many, none older
// than this, so that planted or damaged journals cannot fill the suite.
const int kRefusedKept = 3;
const unsigned long long kRefusedDays = 30;

unsigned long long AgeInDays(const FILETIME& made) {
    FILETIME now_time{};
    ::GetSystemTimeAsFileTime(&now_time);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    const unsigned long long now = ticks(now_time), then = ticks(made);
    return now > then ? (now - then) / (10000000ull * 60 * 60 * 24) : 0;
}

// Removes refused journals beside folder that are too old or too many (the
// oldest first), so that one more fits.
void TrimRefused(const std::wstring& folder) {
    struct Refused {
        std::wstring path;
        FILETIME made;
    };
    std::vector<Refused> refused;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    for (int n = 1; n <= kRefusedKept * 3; ++n) {
        const std::wstring aside = folder + fw::Format(L".refused%d", n);
        if (::GetFileAttributesExW(aside.c_str(), GetFileExInfoStandard, &data))
            refused.push_back({aside, data.ftCreationTime});
    }
    std::sort(refused.begin(), refused.end(),
              [](const Refused& a, const Refused& b) { return ::CompareFileTime(&a.made, &b.made) < 0; });
    for (size_t i = 0; i < refused.size(); ++i) {
        const bool too_many = refused.size() - i >= static_cast<size_t>(kRefusedKept);
        if (!too_many && AgeInDays(refused[i].made) <= kRefusedDays) continue;
        if (RemoveFolderTree(refused[i].path))
            Log(L"restore: an earlier refused journal removed: %ls", refused[i].path.c_str());
    }
}

// A refused journal is kept for IT to look at, under a name no run reads.
void SetAside(const std::wstring& folder) {
    TrimRefused(folder);
    for (int n = 1; n <= kRefusedKept * 3; ++n) {
        const std::wstring aside = folder + fw::Format(L".refused%d", n);
        if (!fw::PathExists(aside)) {
            if (::MoveFileW(folder.c_str(), aside.c_str()))
                Log(L"restore: the journal is set aside as %ls", aside.c_str());
            return;
        }
    }
}

// Plays the journal in folder back onto suite_root, calling before_undo once
// the journal has proven sound and is not committed. True when the suite is
// wholly as it was (the journal is removed then).
bool PlayBack(const std::wstring& folder, const std::wstring& suite_root, CPlacementFiles& files,
              const std::function<void()>& before_undo = nullptr) {
    core::Journal journal;
    std::wstring why;
    core::JournalRead read = core::JournalRead::kForeign;
    try {
        // Refused while a run still writes it: only that run plays it.
        const std::string text = fw::CFile::ReadAll(folder + kJournalFile, fw::CFile::Mode::kReadExclusive);
        read = core::ReadJournal(fw::WideFromUtf8(text), journal, why);
    } catch (const fw::CFileError& error) {
        if (error.error_code == ERROR_SHARING_VIOLATION) {
            Log(L"restore: another run writes the journal, it is left to that run: %ls", folder.c_str());
            return false;
        }
        why = fw::Format(L"the journal cannot be read (error %lu)", error.error_code);
    }
    if (read == core::JournalRead::kRead && !SameAscii(journal.suite_root, suite_root)) {
        read = core::JournalRead::kDamaged;
        why = L"the journal names another suite: " + journal.suite_root;
    }
    if (read != core::JournalRead::kRead) {
        Log(L"restore: journal refused, nothing restored from it: %ls: %ls", folder.c_str(), why.c_str());
        SetAside(folder);
        return false;
    }
    std::wstring link = fw::IsLink(folder) ? folder : std::wstring();
    for (const core::JournalRecord& record : journal.records) {
        if (link.empty()) link = LinkOnTheWay(suite_root, record.path);
        const std::wstring kept = folder + L"\\" + record.kept;
        if (link.empty() && record.step == core::JournalStep::kReplace && fw::IsLink(kept)) link = kept;
    }
    if (!link.empty()) {
        Log(L"restore: journal refused, nothing restored from it: %ls: a step goes through a link: %ls",
            folder.c_str(), link.c_str());
        SetAside(folder);
        return false;
    }
    if (journal.committed) {
        // The run had committed: its release is the suite now, never undone.
        if (RollForward(journal, folder, files))
            Log(L"restore: the run had committed its release, which stays; its kept files are cleared: %ls",
                suite_root.c_str());
        return false;
    }
    if (before_undo) before_undo();
    if (!Undo(journal, folder, files)) {
        Log(L"restore: incomplete, the journal stays for the next start: %ls", folder.c_str());
        return false;
    }
    files.Delete(folder + kJournalFile);
    RemoveFolderTree(folder);
    Log(L"restore: the suite is the release it was before the run: %ls", suite_root.c_str());
    return true;
}

// The journal folders a run may use below a suite root: the usual name, and
// fresh names beside it for when a leftover of that name cannot be removed.
std::vector<std::wstring> JournalFolders(const std::wstring& suite_root) {
    std::vector<std::wstring> folders{suite_root + L"\\" + kJournalFolderName};
    for (int n = 1; n <= kFreshJournalNames; ++n)
        folders.push_back(suite_root + L"\\" + kJournalFolderName + fw::Format(L".%d", n));
    return folders;
}

// The class's server command line in each view that holds one, as the run
// finds it: what a rollback writes back. The 64-bit view exists on 64-bit
// Windows only.
core::ClassCommands RegisteredClass() {
    core::ClassCommands classes;
    for (const core::ClassView view : {core::ClassView::k32, core::ClassView::k64}) {
        if (view == core::ClassView::k64 && !IsWindows64Bit()) continue;
        std::wstring command;
        if (ReadServerCommandLine(view, command) && !command.empty()) classes[static_cast<int>(view)] = command;
    }
    return classes;
}


}  // namespace

bool CPlacement::Begin(const std::wstring& suite_root, unsigned long long needed_bytes) {
    suite_root_ = suite_root;
    folder_.clear();
    kept_count_ = 0;
    if (!core::IsJournalSuiteRoot(suite_root)) {
        Log(L"placement not begun: not a suite root a journal can name: %ls", suite_root.c_str());
        return false;
    }
    for (const std::wstring& folder : JournalFolders(suite_root)) {
        if (fw::PathExists(folder + kJournalFile)) {
            Log(L"placement not begun: the journal of an earlier run is still there: %ls", folder.c_str());
            return false;
        }
    }
    // What a committed run could not remove: gone, or passed over for a
    // fresh name beside it, so that no leftover blocks every later update.
    for (const std::wstring& folder : JournalFolders(suite_root)) {
        if (!fw::PathExists(folder) || RemoveFolderTree(folder)) {
            folder_ = folder;
            break;
        }
        Log(L"a leftover journal folder cannot be removed, a fresh name is taken beside it: %ls", folder.c_str());
    }
    if (folder_.empty() || !::CreateDirectoryW(folder_.c_str(), nullptr)) {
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
    if (!journal_.TryOpen(folder_ + kJournalFile, fw::CFile::Mode::kCreateReadable) ||
        !Append(core::FormatJournalStart(suite_root, RegisteredClass()))) {
        Log(L"placement not begun: the journal cannot be written (error %lu)", ::GetLastError());
        journal_.Close();
        RemoveFolderTree(folder_);
        return false;
    }
    Log(L"placement begun: %ls", folder_.c_str());
    return true;
}

// On the disk before the step it announces.
bool CPlacement::Append(const std::wstring& line) { return files_.AppendLine(journal_, line); }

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
    if (!core::IsJournalPath(relative) || IsJournalFolderName(first_step)) {
        Log(L"file not placed, not a path of the suite: %ls", destination.c_str());
        return false;
    }
    const core::ListedFile* proven = nullptr;
    if (sources_) {
        const auto found = sources_->find(PlacementKey(source));
        if (found == sources_->end()) {
            Log(L"file not placed, the download did not bring it: %ls", source.c_str());
            return true;
        }
        proven = &found->second;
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
            !files_.Move(destination, folder_ + L"\\" + kept, 0)) {
            Log(L"file not placed, the old one cannot be kept (error %lu): %ls", ::GetLastError(), destination.c_str());
            return false;
        }
    } else if (!Append(core::FormatJournalRecord({core::JournalStep::kAdd, relative, L""}))) {
        Log(L"file not placed, the journal cannot be written: %ls", destination.c_str());
        return false;
    }
    if (!files_.Copy(source, destination)) {
        Log(L"file not placed (error %lu): %ls", ::GetLastError(), destination.c_str());
        return false;
    }
    // A release file is never read-only, whatever its package said: the next
    // update must be able to replace it.
    ClearReadOnly(destination);
    core::JournalRecord placed{core::JournalStep::kPlaced, relative, L""};
    // On the disk now, not in a cache: the commit line may follow.
    if (!files_.Flush(destination) || !Fingerprint(destination, placed.size, placed.md5) ||
        !Append(core::FormatJournalRecord(placed))) {
        Log(L"file not placed, it cannot be flushed to the disk and journalled (error %lu): %ls", ::GetLastError(),
            destination.c_str());
        return false;
    }
    // What the download proved is what lands: nothing changed the work
    // folder's file meanwhile.
    if (proven && ((proven->length && *proven->length != placed.size) ||
                   (proven->digest && core::LowerAscii(core::DigestText(*proven->digest)) != placed.md5))) {
        Log(L"file not placed, it is no longer what the download proved: %ls", source.c_str());
        return false;
    }
    Log(L"file placed: %ls", destination.c_str());
    return true;
}

bool CPlacement::Commit() {
    if (!IsOpen()) return true;
    // Every placed file was flushed when it was placed. Once the commit line
    // is on the disk the new release stands, whatever happens next: a start
    // that finds it clears the rest away and never undoes the run.
    if (!Append(core::FormatJournalCommit())) {
        Log(L"placement not committed: the commit line cannot be written (error %lu)", ::GetLastError());
        return false;
    }
    journal_.Close();
    core::Journal journal;
    std::wstring why;
    try {
        core::ReadJournal(fw::WideFromUtf8(fw::CFile::ReadAll(folder_ + kJournalFile)), journal, why);
    } catch (const fw::CFileError&) {
    }
    if (!RollForward(journal, folder_, files_))
        Log(L"placement committed; the next start clears its journal: %ls", folder_.c_str());
    Log(L"placement committed: %ls", suite_root_.c_str());
    return true;
}

bool CPlacement::RollBack() {
    if (!IsOpen()) return true;
    journal_.Close();
    restore_pending_ = !PlayBack(folder_, suite_root_, files_);
    return !restore_pending_;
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

bool IsJournalFolderName(const std::wstring& name) {
    const std::wstring lower = core::LowerAscii(name);
    const std::wstring ours = core::LowerAscii(kJournalFolderName);
    return lower.compare(0, ours.size(), ours) == 0 && (lower.size() == ours.size() || lower[ours.size()] == L'.');
}

bool RecoverInterruptedPlacement(bool* gave_up) {
    if (gave_up) *gave_up = false;
    // The registered path is filled even when the executable itself is the
    // file that was moved aside.
    std::wstring executable;
    FindSuiteExecutable(executable);
    if (executable.empty()) return false;
    const std::wstring root = core::CutAtLastBackslash(core::CutAtLastBackslash(core::LowerAscii(executable)));
    if (root.empty()) return false;
    bool restored = false;
    for (const std::wstring& folder : JournalFolders(root)) {
        if (!fw::FileExists(folder + kJournalFile)) continue;
        // A restore that cannot finish (a file held for good) must not end
        // the user's suite at every start: after a few tries it waits for IT.
        const std::wstring attempts_file = folder + kAttemptsFile;
        int attempts = 0;
        try {
            const std::string text = fw::CFile::ReadAll(attempts_file);
            attempts = core::ParseDecimal(std::wstring(text.begin(), text.end()));
        } catch (const fw::CFileError&) {
        }
        if (attempts >= kRestoreAttempts) {
            Log(L"restore: given up after %d attempts, the suite's processes are left alone: %ls", attempts,
                folder.c_str());
            continue;
        }
        Log(L"restore: a placement ended part-way, playing its journal: %ls", folder.c_str());
        // Only for a sound journal that is to be undone: nothing is written
        // into a refused one, and no suite process is ended for it.
        bool tried = false;
        const auto count_and_end_the_suite = [&] {
            tried = true;
            try {
                fw::CFile counter(attempts_file, fw::CFile::Mode::kCreate);
                const std::string text = std::to_string(attempts + 1);
                counter.Write(text.data(), text.size());
            } catch (const fw::CFileError&) {
            }
            Log(L"restore: attempt %d of %d", attempts + 1, kRestoreAttempts);
            KillSuiteProcesses();
        };
        if (PlayBack(folder, root, CPlacementFiles::Real(), count_and_end_the_suite)) {
            restored = true;
        } else if (tried && attempts + 1 >= kRestoreAttempts && fw::FileExists(folder + kJournalFile)) {
            Log(L"restore: given up, IT must put the files named above back by hand: %ls", folder.c_str());
            if (gave_up) *gave_up = true;
        }
    }
    return restored;
}
