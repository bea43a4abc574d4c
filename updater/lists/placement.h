// The placement of a download onto an installed suite as one transaction.
//
// Before the copy replaces or adds its first file, a journal is begun in the
// suite's own folder "Pellwick.journal" (same volume, so keeping a file is a
// rename; same access as the suite, so the journal gives nobody more than
// the suite's folder does). Every step is announced in the journal before it
// is taken; a replaced file is moved into the journal's folder. A commit
// removes the journal and the kept files; a rollback, or the recovery at the
// next start after a run that ended part-way, puts every replaced file back
// and removes every file and folder the run added, so the suite is again,
// byte for byte, the release it was.
#pragma once
#include <map>
#include <optional>
#include <string>
#include "core/file_proof.h"
#include "framework/file.h"
#include "updater/lists/placement_files.h"

// The name of the journal's folder below the suite root.
extern const wchar_t kJournalFolderName[];

class CPlacement {
public:
    explicit CPlacement(CPlacementFiles& files = CPlacementFiles::Real()) : files_(files) {}
    CPlacement(const CPlacement&) = delete;
    CPlacement& operator=(const CPlacement&) = delete;

    // Begins the transaction for the suite root (lower case, no trailing
    // backslash). False, with the suite untouched, when a journal of an
    // earlier run is still there (its recovery did not finish), the journal
    // cannot be written, or the volume lacks needed_bytes (the files to place).
    bool Begin(const std::wstring& suite_root, unsigned long long needed_bytes);
    // Only these source files are placed (the download's proven files, in
    // any spelling that PlacementKey gives alike), each only while it still
    // has the size and MD5 that proved it (a placed file that differs fails
    // the placement); any other file found in the download folder is passed
    // over. Without a call every file is placed.
    void OnlyFrom(std::map<std::wstring, core::ListedFile> sources) { sources_ = std::move(sources); }
    // Places source as destination (a path below the suite root): the old
    // file is kept first. False when any step fails; the caller then stops
    // and rolls back.
    bool Place(const std::wstring& source, const std::wstring& destination);
    // The placed release stays: the commit line is written, then the kept
    // files and the journal go (what cannot go yet, the next start clears).
    // False, with the transaction still open for a rollback, when the commit
    // line cannot be written.
    bool Commit();
    // Puts the suite back as it was before Begin. True when that is wholly
    // done (the journal is gone then); false leaves the journal for the next
    // start to finish.
    bool RollBack();
    bool IsOpen() const { return journal_.IsOpen(); }
    // The last rollback did not finish: its journal waits for the next start.
    bool RestorePending() const { return restore_pending_; }

private:
    bool Append(const std::wstring& line);
    bool MakeParents(const std::wstring& relative);

    CPlacementFiles& files_;
    std::wstring suite_root_;
    std::wstring folder_;
    fw::CFile journal_;
    unsigned long kept_count_ = 0;
    bool restore_pending_ = false;
    std::optional<std::map<std::wstring, core::ListedFile>> sources_;
};

// A path as OnlyFrom compares it: letters A to Z lowered, slashes as
// backslashes, doubled backslashes as one (a share's leading pair kept).
std::wstring PlacementKey(const std::wstring& path);

// Whether a folder below a suite root is one of the placement's own: its
// journal, a fresh name beside it, or a refused journal set aside. Never
// scanned as a suite file.
bool IsJournalFolderName(const std::wstring& name);

// At start-up, before anything else touches the suite: a journal left in
// the registered suite's folder by a run that ended part-way is played back
// (the suite's processes are ended first); one with its commit line is
// rolled forward: its release stays, its kept files and journal go. A journal that is damaged, not
// ours or names another suite is refused: nothing is restored from it, it is
// set aside under a name of its own and logged. A restore that stays
// incomplete is tried at three starts; gave_up is set at the third, and later
// starts leave the journal and the suite's processes alone. True when a
// suite was put back.
bool RecoverInterruptedPlacement(bool* gave_up = nullptr);
