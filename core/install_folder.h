// Rules of the installation probe that choose the folder of a new
// installation, on plain strings.
#pragma once
#include <string>

namespace core {

// The drive candidates of the probe, in the order they are tried.
extern const wchar_t* const kDriveCandidates[9];

// The drive part of a configured folder: the text before its first
// backslash, letters A to Z lowered; empty when there is no backslash.
std::wstring DrivePart(const std::wstring& folder);
// True when drive (lower case, no backslash) is one of the candidates.
bool IsDriveCandidate(const std::wstring& drive);
// The folder with a backslash at its end.
std::wstring WithTrailingBackslash(const std::wstring& folder);

// Whether a configured folder may take a new installation: the download
// empties it with the command interpreter (which expands "%" even inside
// quotes) and a failed installation removes it. Only a folder below a drive
// root ("x:\name..."), of plain names (core::IsFolderBelowARoot), without
// "%"; one trailing backslash is allowed. A drive root, a relative path, a
// share, "." or ".." steps and quotes are refused.
bool IsAcceptableInstallFolder(const std::wstring& folder);

// An ordinary user on Windows Vista or later may not write to the root of
// drive C: or below "Program Files": such a folder (compared without regard
// to case) is replaced by "C:\EMR\Brivanta 5\". Any other folder, and every
// folder of an administrator or on an earlier system, stays as it is.
std::wstring RestrictedInstallFolder(const std::wstring& install_dir, bool vista_or_later, bool administrator);

}  // namespace core
