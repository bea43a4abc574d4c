// File-system helpers shared by the probe, the download workers and the
// post-download steps.
#pragma once
#include <string>
#include <vector>

// Creates every folder along the path, from the drive down. 1 when the
// deepest folder was created by this call, 0 when it existed already or
// cannot be created. An empty path raises std::invalid_argument.
int CreateFolderPath(const std::wstring& path);
// The same; every folder this call made is added to made, the top one first.
int CreateFolderPath(const std::wstring& path, std::vector<std::wstring>* made);

// 1 when the free space of the drive holding the folder can be queried, 0
// when the query fails. Mode 1 callers look at the size of the volume too;
// its answer is 1 whatever the size, so a nearly full drive is still taken.
int CheckDriveSpace(const std::wstring& folder, int mode);
