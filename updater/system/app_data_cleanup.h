// The suite's per-user data folder, removed at the end of every run.
#pragma once

// Removes "APPDATA" + "\Brivanta\med" (RemoveFolderTree) when the variable
// holds more than 5 characters; does nothing otherwise.
void CleanAppDataFolder();
