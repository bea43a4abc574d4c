// The digests of many files at once. Under Wine most of a scan's time goes
// to opening and reading each file (system calls that the Wine server
// answers one by one), not to the digest; threads on the other processors
// overlap that cost.
#pragma once
#include <functional>
#include <string>
#include <vector>

// GetFileMD5 of each path, in the order given. After each file the calling
// thread has taken, on_progress learns how many are done in all. Raises the
// fw::CFileError of the first file (in that order) that could not be read.
std::vector<std::wstring> DigestFiles(const std::vector<std::wstring>& paths,
                                      const std::function<void(int done)>& on_progress);
