// The suite's temporary folders below its Program folder ("med3_temp"),
// emptied before the update lists are compared with the installed files.
#pragma once
#include <string>

// The folder of a kind (1 "tempfile", 2 "others", 3 "zip", 4 "tempfile2",
// 5 "tempOpened", 6 "tempSaved", 7 "tempInserted", 8 "tempImage"; any other
// kind appends nothing), ending with a backslash, below the Program folder
// read from the class registration (cut at the value's first dot), or below
// "c:\" when the suite is not registered. Created with every missing parent
// when it does not exist.
std::wstring TempFolderPath(int kind);

// Empties the folder of a kind when its attributes are exactly "directory"
// and its path holds "med3_temp": kind 2 loses its whole tree, every other
// kind only the plain files directly inside it. 1 when the folder qualified,
// 0 otherwise.
int CleanTempFolder(int kind);

// Removes everything below path (ending with a backslash) and then the
// folder itself, as far as it goes; never descends into a junction or
// symbolic link. Returns 1.
int RemoveTempTree(const std::wstring& path);
