// The bytes of transfers that broke off in an earlier run, kept in the work
// folder beside their targets so that this run's download continues them.
#pragma once
#include <set>
#include <string>

class CUpdateState;

// The partial files, and their validators, that this run's download list may
// continue (core/resume_rules.h), in lower case.
std::set<std::wstring> HeldTransferFiles(const CUpdateState& state);

// Empties folder, a work folder of this run's user, but for the files named
// in keep: every other file goes, links are removed as links and never
// entered, and so are the folders that end up empty. Partial files of an
// earlier release or of an entry that is now current go with the rest.
void EmptyFolderBut(const std::wstring& folder, const std::set<std::wstring>& keep);
