// The newest accepted release time: read back as written, a file that is
// not one line of that form counts as none, reported as damaged; and its
// places, of which the newest counts and only some are written.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>
#include <string>
#include "core/release_manifest.h"
#include "framework/file.h"
#include "framework/local_memory.h"
#include "tests/win/support/scratch.h"
#include "tests/win/support/unix_links.h"
#include "updater/net/release_state.h"
#include "updater/net/release_state_places.h"
#include "updater/system/access_rights.h"
#include "updater/system/administrators_folder.h"
#include "updater/system/current_user.h"

using testing_support::CScratchFolder;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

TEST(ReleaseState, ReadsBackWhatItWroteAndReplacesIt) {
    CScratchFolder scratch;
    const std::wstring path = scratch / L"release-signing.state";
    bool damaged = true;
    EXPECT_FALSE(ReadNewestAccepted(path, damaged).has_value());
    EXPECT_FALSE(damaged) << "no file yet is no damage";
    const int64_t first = *core::ParseUtcTime("2026-12-13T10:00:00Z");
    ASSERT_TRUE(WriteNewestAccepted(path, first));
    ASSERT_TRUE(WriteNewestAccepted(path, first + 60));
    EXPECT_EQ(first + 60, ReadNewestAccepted(path, damaged));
    EXPECT_FALSE(damaged);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((path + L".new").c_str())) << "nothing left beside it";
}

TEST(ReleaseState, AFileOfAnotherFormIsDamaged) {
    const char* texts[] = {
        "",
        "newest-accepted 2026-12-13T10:00:00Z",          // cut before its end
        "newest-accepted 2026-12-13T10:00:00Z\n\n",
        "newest-accepted 2026-13-13T10:00:00Z\n",
        "newest-accepted  2026-12-13T10:00:00\n",
        "oldest-accepted 2026-12-13T10:00:00Z\n",
    };
    CScratchFolder scratch;
    const std::wstring path = scratch / L"release-signing.state";
    for (const char* text : texts) {
        WriteBytes(path, text);
        bool damaged = false;
        EXPECT_FALSE(ReadNewestAccepted(path, damaged).has_value()) << text;
        EXPECT_TRUE(damaged) << text;
    }
}

const int64_t kAccepted = *core::ParseUtcTime("2026-12-13T10:00:00Z");

std::string StateText(int64_t time) { return "newest-accepted " + core::FormatUtcTime(time) + "\n"; }

std::wstring Below(int csidl) {
    wchar_t folder[MAX_PATH] = {};
    EXPECT_EQ(S_OK, ::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder));
    return folder;
}

// Whether a run is an administrator's decides only whether it writes the
// machine-wide place.
TEST(ReleaseStatePlaces, AreTheSharedTheUsersAndTheOldOneBesideTheProgram) {
    for (bool administrator : {false, true}) {
        const CReleaseStatePlaces places = ReleaseStatePlaces(L"C:\\Updater", administrator);
        EXPECT_EQ(Below(CSIDL_COMMON_APPDATA) + L"\\Pellwick\\release-signing.state", places.machine);
        EXPECT_EQ(Below(CSIDL_LOCAL_APPDATA) + L"\\Pellwick\\release-signing.state", places.user);
        EXPECT_EQ(L"C:\\Updater\\release-signing.state", places.beside_program);
        EXPECT_EQ(administrator, places.machine_writable);
    }
}

// The places in a scratch folder, the machine-wide one's folder not made.
class ReleaseStatePlacesTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const wchar_t* name : {L"ProgramData", L"Local", L"Local\\Pellwick", L"Updater"})
            ASSERT_TRUE(::CreateDirectoryW((scratch / name).c_str(), nullptr));
        places.machine = machine_folder + L"\\release-signing.state";
        places.user = scratch / L"Local\\Pellwick\\release-signing.state";
        places.beside_program = scratch / L"Updater\\release-signing.state";
    }

    std::optional<int64_t> Kept(const std::wstring& path) const {
        bool damaged = false;
        return ReadNewestAccepted(path, damaged);
    }

    CScratchFolder scratch;
    const std::wstring machine_folder = scratch / L"ProgramData\\Pellwick";
    CReleaseStatePlaces places;
};

TEST_F(ReleaseStatePlacesTest, TheNewestOfThemCounts) {
    std::wstring why;
    ASSERT_TRUE(PrepareAdministratorsFolder(machine_folder, why)) << testing::PrintToString(why);
    places.machine_writable = true;
    const std::wstring* all[] = {&places.machine, &places.user, &places.beside_program};
    for (const std::wstring* newest : all) {
        SCOPED_TRACE(testing::PrintToString(*newest));
        for (const std::wstring* place : all) WriteBytes(*place, StateText(place == newest ? kAccepted + 60 : kAccepted));
        EXPECT_EQ(kAccepted + 60, ReadNewestAccepted(places));
        // A damaged place counts as none; the others still do.
        WriteBytes(*newest, "newest-accepted later\n");
        EXPECT_EQ(kAccepted, ReadNewestAccepted(places));
    }
    for (const std::wstring* place : all) ::DeleteFileW(place->c_str());
    EXPECT_FALSE(ReadNewestAccepted(places).has_value());
}

// A standard user's run writes its own place alone and never makes the
// machine-wide folder; an administrator's writes both; neither lowers a
// time or writes the old place beside the program.
TEST_F(ReleaseStatePlacesTest, EachRunWritesWhereItMay) {
    WriteBytes(places.beside_program, StateText(kAccepted - 60));
    places.machine_writable = false;
    RecordAccepted(places, kAccepted);
    EXPECT_EQ(kAccepted, Kept(places.user));
    EXPECT_FALSE(fw::PathExists(machine_folder));

    places.machine_writable = true;
    RecordAccepted(places, kAccepted + 60);
    EXPECT_EQ(kAccepted + 60, Kept(places.user));
    EXPECT_EQ(kAccepted + 60, Kept(places.machine));
    RecordAccepted(places, kAccepted);
    EXPECT_EQ(kAccepted + 60, Kept(places.user));
    EXPECT_EQ(kAccepted + 60, Kept(places.machine));
    EXPECT_EQ(StateText(kAccepted - 60), ReadBytes(places.beside_program));
    std::wstring why;
    EXPECT_TRUE(IsAdministratorsFolder(machine_folder, true, why)) << testing::PrintToString(why);
}

// The machine-wide folder as an administrator's run makes it, read back:
// the system, the Administrators group, Users to read and run, and its
// owner; no one else, and no ordinary user may write. (Wine keeps no list:
// it shows one made from the Unix mode, the owner's and the system's
// entries, so here this shows only that no one else is let in.)
TEST_F(ReleaseStatePlacesTest, TheMachineWideFolderIsTheAdministrators) {
    places.machine_writable = true;
    RecordAccepted(places, kAccepted);
    PSID owner = nullptr;
    PACL dacl = nullptr;
    fw::CLocalMemory<void> descriptor;
    ASSERT_EQ(ERROR_SUCCESS, ::GetNamedSecurityInfoW(machine_folder.c_str(), SE_FILE_OBJECT,
                                                     OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                                     nullptr, &dacl, nullptr, descriptor.Receive()));
    ASSERT_NE(nullptr, dacl);
    EXPECT_FALSE(LetsOrdinaryUsersWrite(dacl));
    std::vector<BYTE> user = CurrentUserSid();
    EXPECT_TRUE(::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || ::EqualSid(owner, user.data()));
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
        EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, ace->Header.AceType);
        PSID sid = &ace->SidStart;
        EXPECT_TRUE(::IsWellKnownSid(sid, WinLocalSystemSid) || ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
                    ::IsWellKnownSid(sid, WinBuiltinUsersSid) || ::IsWellKnownSid(sid, WinWorldSid) ||
                    ::EqualSid(sid, owner))
            << "entry " << i;
    }
    EXPECT_FALSE(OrdinaryUsersCanWrite(places.machine));
}

// A machine-wide folder that ordinary users can write, or a link, may hold
// anything: a time far ahead would refuse every genuine release. Its state
// is not read, and an administrator's run neither writes into it nor
// changes it.
TEST_F(ReleaseStatePlacesTest, AMachineWideFolderNotTheAdministratorsIsLeftAlone) {
    const std::wstring elsewhere = scratch / L"elsewhere";
    ASSERT_TRUE(::CreateDirectoryW(elsewhere.c_str(), nullptr));
    WriteBytes(elsewhere + L"\\release-signing.state", StateText(kAccepted + 3600));
    CReleaseStatePlaces linked = places;
    linked.machine = scratch / L"ProgramData\\Linked\\release-signing.state";
    testing_support::MakeFolderLink(scratch / L"ProgramData\\Linked", elsewhere);
    WriteBytes(places.user, StateText(kAccepted));
    for (bool administrator : {false, true}) {
        linked.machine_writable = administrator;
        EXPECT_EQ(kAccepted, ReadNewestAccepted(linked)) << "administrator " << administrator;
    }
    RecordAccepted(linked, kAccepted + 60);
    EXPECT_EQ(kAccepted + 3600, Kept(elsewhere + L"\\release-signing.state"));

    places.machine_writable = true;
    ASSERT_TRUE(::CreateDirectoryW(machine_folder.c_str(), nullptr));
    WriteBytes(places.machine, StateText(kAccepted + 3600));
    fw::CLocalMemory<void> open;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;WD)",
                                                                       SDDL_REVISION_1, open.Receive(), nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(open.Get(), &present, &dacl, &defaulted));
    ASSERT_EQ(ERROR_SUCCESS, ::SetNamedSecurityInfoW(const_cast<wchar_t*>(machine_folder.c_str()), SE_FILE_OBJECT,
                                                     DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr));
    EXPECT_EQ(kAccepted + 60, ReadNewestAccepted(places));
    RecordAccepted(places, kAccepted + 120);
    EXPECT_EQ(kAccepted + 3600, Kept(places.machine));
    EXPECT_TRUE(OrdinaryUsersCanWrite(machine_folder)) << "its list was changed";
    EXPECT_EQ(kAccepted + 120, Kept(places.user));
}

}  // namespace
