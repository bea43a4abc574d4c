// The quick-start shortcut in the user's start-up folder: created after a
// new installation, and every quick-start shortcut removed at the end of a run.
#pragma once
#include <string>

// Creates name (".lnk" appended unless the name holds it already) in the
// user's start-up folder, pointing at target, with the suite's shortcut
// description. Returns 1.
int CreateStartupShortcut(const std::wstring& target, const std::wstring& name);

// Writes a shell link at link_path with the target path and description
// given and nothing else; true when it was saved.
bool CreateShellLink(const std::wstring& target, const std::wstring& link_path, const std::wstring& description);

// Deletes every shortcut (extension "lnk" in lower case) in the user's
// start-up folder and its sub-folders whose target, in lower case, holds
// "swiftboot.exe".
void RemoveSwiftbootShortcuts();

// The target path stored in a shortcut file (not searched for when it has
// moved); false when the file cannot be read as a shortcut.
bool ResolveLinkTarget(const std::wstring& link_path, std::wstring& target);
