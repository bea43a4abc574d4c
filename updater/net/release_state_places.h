// Where a desktop keeps the newest release it accepted. Machine-wide, so
// that a release one user's run has passed is never taken by another's;
// per user, which every run may write. The newer of the two counts. The
// file beside the program, where earlier versions kept it, is still read,
// so that no desktop loses its protection, but no longer written.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

struct CReleaseStatePlaces {
    std::wstring machine;         // %ProgramData%\Pellwick\release-signing.state
    std::wstring user;            // %LOCALAPPDATA%\Pellwick\release-signing.state
    std::wstring beside_program;  // read only
    // Only an administrator's run makes and writes the machine-wide folder;
    // another run reads it.
    bool machine_writable = false;
};

// The places for a run of the program in settings_folder; administrator:
// whether the run is an administrator's (IsAdministrator). A place the
// system does not name a folder for is empty.
CReleaseStatePlaces ReleaseStatePlaces(const std::wstring& settings_folder, bool administrator);

// The newest time of the places. A damaged file counts as none, and the
// machine-wide file counts only in a folder of the administrators
// (IsAdministratorsFolder): one an ordinary user made first could hold a
// time that refuses every genuine release. Each is logged.
std::optional<int64_t> ReadNewestAccepted(const CReleaseStatePlaces& places);

// Records published in each place this run may write whose time is older
// (or missing), making the folders first: the machine-wide one as
// PrepareAdministratorsFolder does. What cannot be written is logged.
void RecordAccepted(const CReleaseStatePlaces& places, int64_t published);
