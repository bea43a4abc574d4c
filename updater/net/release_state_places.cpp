#include "updater/net/release_state_places.h"

#include <windows.h>
#include <shlobj.h>
#include "core/paths.h"
#include "updater/app/log.h"
#include "updater/net/release_state.h"
#include "updater/system/administrators_folder.h"

namespace {

const wchar_t kStateFile[] = L"release-signing.state";

std::wstring StateBelow(int csidl) {
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder)) || !folder[0])
        return std::wstring();
    return std::wstring(folder) + L"\\Pellwick\\" + kStateFile;
}

std::optional<int64_t> ReadPlace(const std::wstring& path) {
    if (path.empty()) return std::nullopt;
    bool damaged = false;
    const std::optional<int64_t> time = ReadNewestAccepted(path, damaged);
    if (damaged) Log(L"release: %ls cannot be read as a time: taken as no release accepted there", path.c_str());
    return time;
}

// Whether the place holds published already, or a later time.
bool Holds(const std::wstring& path, int64_t published) {
    bool damaged = false;
    const std::optional<int64_t> time = ReadNewestAccepted(path, damaged);
    return time && *time >= published;
}

void Record(const std::wstring& path, int64_t published) {
    if (!Holds(path, published) && !WriteNewestAccepted(path, published))
        Log(L"release: %ls could not be written", path.c_str());
}

}  // namespace

CReleaseStatePlaces ReleaseStatePlaces(const std::wstring& settings_folder, bool administrator) {
    CReleaseStatePlaces places;
    places.machine = StateBelow(CSIDL_COMMON_APPDATA);
    places.user = StateBelow(CSIDL_LOCAL_APPDATA);
    places.beside_program = settings_folder + L"\\" + kStateFile;
    places.machine_writable = administrator;
    return places;
}

std::optional<int64_t> ReadNewestAccepted(const CReleaseStatePlaces& places) {
    std::optional<int64_t> newest = ReadPlace(places.user);
    const auto take = [&newest](std::optional<int64_t> time) {
        if (time && (!newest || *time > *newest)) newest = time;
    };
    take(ReadPlace(places.beside_program));
    if (places.machine.empty()) return newest;
    const std::wstring machine_folder = core::CutAtLastBackslash(places.machine);
    std::wstring why;
    if (IsAdministratorsFolder(machine_folder, places.machine_writable, why))
        take(ReadPlace(places.machine));
    else if (::GetFileAttributesW(machine_folder.c_str()) != INVALID_FILE_ATTRIBUTES)
        Log(L"release: %ls %ls: its state is not read", machine_folder.c_str(), why.c_str());
    return newest;
}

void RecordAccepted(const CReleaseStatePlaces& places, int64_t published) {
    if (!places.user.empty()) {
        ::CreateDirectoryW(core::CutAtLastBackslash(places.user).c_str(), nullptr);
        Record(places.user, published);
    }
    if (!places.machine_writable || places.machine.empty()) return;
    const std::wstring machine_folder = core::CutAtLastBackslash(places.machine);
    std::wstring why;
    if (!PrepareAdministratorsFolder(machine_folder, why)) {
        Log(L"release: %ls not written: %ls %ls", places.machine.c_str(), machine_folder.c_str(), why.c_str());
        return;
    }
    Record(places.machine, published);
}
