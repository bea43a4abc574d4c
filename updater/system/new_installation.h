// What a new installation's folder held before the run, so that a failed
// installation takes away what this run made and nothing else: never a file
// or folder that was there before, never the updater's own folder.
#pragma once
#include <set>
#include <string>
#include <vector>

class CInstallSnapshot {
public:
    // Records the names of every file and folder below install_dir (ending
    // with a backslash); links are recorded, never entered.
    void Take(const std::wstring& install_dir);
    // Folders along the installation's path that this run made.
    void NoteMadeFolders(const std::vector<std::wstring>& folders);
    // Removes every file and folder below the installation folder that the
    // snapshot does not name, then the folders the run made, when empty.
    // Without a snapshot only those folders are considered.
    void RemoveWhatTheRunMade() const;

private:
    void Record(const std::wstring& folder, const std::wstring& relative);
    void Remove(const std::wstring& folder, const std::wstring& relative) const;

    bool taken_ = false;
    std::wstring root_;                 // without a trailing backslash
    std::set<std::wstring> existed_;    // relative, lower case; folders end with "\"
    std::vector<std::wstring> made_folders_;
};
