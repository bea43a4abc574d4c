// The work folder as this run's own: made with a protected access list, and
// a folder of that name that cannot be made anew stops the download.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <aclapi.h>
#include <sddl.h>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include "framework/file.h"
#include "framework/handle.h"
#include "tests/win/support/recording_display.h"
#include "tests/win/support/scratch.h"
#include "tests/win/support/unix_links.h"
#include "framework/com.h"
#include "updater/app/update_state.h"
#include "updater/lists/list_document.h"
#include "updater/net/download_phase.h"
#include "updater/system/private_folder.h"
#include "updater/net/held_transfers.h"
#include "core/resume_rules.h"

using testing_support::CScratchFolder;
using testing_support::WriteBytes;

namespace {

TEST(PrivateFolder, IsMadeWithAProtectedListOfItsOwn) {
    CScratchFolder scratch;
    const std::wstring folder = scratch / L"E198EAB7";
    ASSERT_TRUE(CreatePrivateFolder(folder));
    EXPECT_FALSE(CreatePrivateFolder(folder)) << "an existing folder is not ours";

    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                                     nullptr, nullptr, &dacl, nullptr, &descriptor));
    // The system, the administrators and this user; no one else (no
    // "Everyone", no "Users", no "Authenticated Users"). Wine 8 reads back
    // a list of its own making (the owner and the administrators, without
    // the "protected" flag), so on Wine this shows only that no one else
    // is let in.
    ASSERT_NE(nullptr, dacl);
    EXPECT_LE(dacl->AceCount, 3u);
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
        EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, ace->Header.AceType);
        wchar_t* sid = nullptr;
        ASSERT_TRUE(::ConvertSidToStringSidW(&ace->SidStart, &sid));
        const std::wstring text(sid);
        ::LocalFree(sid);
        EXPECT_TRUE(text == L"S-1-5-18" || text == L"S-1-5-32-544" || text.compare(0, 8, L"S-1-5-21") == 0)
            << testing::PrintToString(text);
    }
    ::LocalFree(descriptor);
}

// A new installation's folder: made along its whole path, the folders made
// noted; locked to administrators, with the suite's working folder inside.
TEST(PrivateFolder, AnInstallationFolderIsMadeAlongItsPath) {
    CScratchFolder scratch;
    std::vector<std::wstring> made;
    CreateInstallFolder(scratch / L"a\\b\\Brivanta 5\\", false, made);
    EXPECT_EQ((std::vector<std::wstring>{scratch / L"a", scratch / L"a\\b", scratch / L"a\\b\\Brivanta 5"}), made);
    EXPECT_TRUE(fw::FolderExists(scratch / L"a\\b\\Brivanta 5"));
    made.clear();
    CreateInstallFolder(scratch / L"a\\b\\Brivanta 5\\", false, made);
    EXPECT_TRUE(made.empty()) << "nothing made the second time";
    CreateInstallFolder(scratch / L"locked\\", true, made);
    EXPECT_EQ((std::vector<std::wstring>{scratch / L"locked", scratch / L"locked\\program",
                                         scratch / L"locked\\program\\med3_temp"}),
              made);
}

// The rights each well-known account gets from an access list in SDDL, as
// Windows' own parser reads it: SID text -> (mask, inherited by what is made
// inside), and whether the list is protected from its parent's.
struct Rights {
    std::map<std::wstring, std::pair<DWORD, bool>> by_account;
    bool is_protected = false;
};

Rights RightsOf(const std::wstring& sddl) {
    Rights rights;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                                      nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    rights.is_protected = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ::GetAce(dacl, i, reinterpret_cast<void**>(&ace));
        EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, ace->Header.AceType);
        wchar_t* sid = nullptr;
        ::ConvertSidToStringSidW(&ace->SidStart, &sid);
        const DWORD both = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
        rights.by_account[sid] = {ace->Mask, (ace->Header.AceFlags & both) == both};
        ::LocalFree(sid);
    }
    ::LocalFree(descriptor);
    return rights;
}

// What the program decides for a new installation, in the two deployments
// (Wine keeps no list as given, so the decision is read, not the folder's).
// By default whoever logs on may update the suite: Users may change all of
// it. Locked, Users may only read and run it, and change only what the
// suite itself writes. No one else (Everyone, Authenticated Users) appears.
TEST(PrivateFolder, AnInstallationGetsTheAccessOfItsDeployment) {
    const std::wstring user = L"S-1-5-21-1-2-3-1001";
    const DWORD full = FILE_ALL_ACCESS, modify = 0x1301bf, run = 0x1200a9;
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "writable by its users");
        const InstallFolderAccess access = InstallAccessFor(user, locked);
        const Rights root = RightsOf(access.root);
        EXPECT_TRUE(root.is_protected);
        using Entry = std::pair<DWORD, bool>;
        EXPECT_EQ((std::map<std::wstring, Entry>{{L"S-1-5-18", {full, true}},
                                                 {L"S-1-5-32-544", {full, true}},
                                                 {user, {full, true}},
                                                 {L"S-1-5-32-545", {locked ? run : modify, true}}}),
                  root.by_account);
        const Rights working = RightsOf(access.working);
        EXPECT_FALSE(working.is_protected) << "the working folder keeps what the suite's folder gives";
        EXPECT_EQ((std::map<std::wstring, Entry>{{L"S-1-5-32-545", {modify, true}}}), working.by_account);
        // Modify: write, add and delete, but never the rights to change the list or its owner.
        EXPECT_EQ(0u, modify & (WRITE_DAC | WRITE_OWNER));
    }
}

// Another user's folder of the work folder's name, with a file in it that
// cannot be deleted: nothing is downloaded into it.
TEST(PrivateFolder, AWorkFolderThatCannotBeMadeAnewStopsTheDownload) {
    CScratchFolder scratch;
    CUpdateState state;
    testing_support::CRecordingDisplay display;
    state.checker.display = &display;
    state.need_warning = 3;
    state.install_dir = scratch / L"E198EAB7\\";
    state.temp_list_file = scratch / L"list.xml";
    ::CreateDirectoryW(state.install_dir.c_str(), nullptr);
    const std::wstring planted = state.install_dir + L"Orbinet.dll";
    WriteBytes(planted, "planted");
    fw::CHandle holder(::CreateFileW(planted.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder.IsValid());
    WriteBytes(state.temp_list_file,
               "<FileList_Core><File Path=\"Brivanta\\a.dll\" MD5=\"00000000000000000000000000000000\" "
               "Length=\"1\"/></FileList_Core>");
    fw::CComApartment apartment{COINIT_APARTMENTTHREADED};
    state.list_docs[0] = CreateListDocument();

    EXPECT_TRUE(StartDownloadPhase(state, state.temp_list_file));
    EXPECT_EQ(1, state.download_failed.load());
    EXPECT_FALSE(state.helper_thread.IsStarted());
    EXPECT_GE(display.close_posts, 1);
    EXPECT_FALSE(fw::PathExists(state.temp_list_file));
}

// Only a folder this user's run made is taken as the work folder an earlier
// run left (with the bytes of broken-off transfers in it).
TEST(PrivateFolder, OnlyAFolderMadeAsOursCountsAsOurOwn) {
    CScratchFolder scratch;
    const std::wstring ours = scratch / L"ours";
    ASSERT_TRUE(CreatePrivateFolder(ours));
    EXPECT_TRUE(IsOwnPrivateFolder(ours));

    const std::wstring plain = scratch / L"plain";
    ASSERT_TRUE(::CreateDirectoryW(plain.c_str(), nullptr));
    EXPECT_FALSE(IsOwnPrivateFolder(plain)) << "others may read it";
    EXPECT_FALSE(IsOwnPrivateFolder(scratch / L"missing"));
    const std::wstring link = scratch / L"link";
    testing_support::MakeFolderLink(link, ours);
    EXPECT_FALSE(IsOwnPrivateFolder(link)) << "a link to our folder";
    WriteBytes(scratch / L"file", "x");
    EXPECT_FALSE(IsOwnPrivateFolder(scratch / L"file"));
}

// Our own work folder keeps, of everything an earlier run left, the held
// bytes of this list's entries alone; a link is removed as a link.
TEST(PrivateFolder, OurWorkFolderKeepsOnlyTheHeldBytesOfThisList) {
    CScratchFolder scratch;
    CUpdateState state;
    state.install_dir = scratch / L"E198EAB7\\";
    state.server_url = L"http://127.0.0.1//";
    ASSERT_TRUE(CreatePrivateFolder(scratch / L"E198EAB7"));
    const std::wstring md5 = L"0123456789ABCDEF0123456789ABCDEF";
    const std::wstring old_md5 = L"fedcba9876543210fedcba9876543210";
    DownloadListEntry entry;
    entry.has_path = true;
    entry.path = L"Brivanta\\program\\a.dll";
    entry.md5 = md5;
    state.download_entries = {entry};

    const std::wstring program = state.install_dir + L"Brivanta\\program\\";
    const std::wstring held = *core::PartialPathFor(program + L"a.dll", md5);
    const std::wstring stale = *core::PartialPathFor(program + L"a.dll", old_md5);
    for (const std::wstring& file : {held, core::ValidatorPathFor(held), stale, core::ValidatorPathFor(stale),
                                     program + L"a.dll", program + L"b.dll", state.install_dir + L"Orbinet.dll",
                                     state.install_dir + L"forms\\x.xml"}) {
        ::SHCreateDirectoryExW(nullptr, file.substr(0, file.rfind(L'\\')).c_str(), nullptr);
        WriteBytes(file, "bytes");
    }
    const std::wstring outside = scratch / L"outside";
    ::CreateDirectoryW(outside.c_str(), nullptr);
    WriteBytes(outside + L"\\kept.txt", "not ours");
    testing_support::MakeFolderLink(state.install_dir + L"link", outside);

    ASSERT_TRUE(IsOwnPrivateFolder(scratch / L"E198EAB7"));
    EmptyFolderBut(scratch / L"E198EAB7", HeldTransferFiles(state));
    // Wine cannot remove a Unix link with the folder call: what counts is
    // that nothing behind it was touched.
    std::set<std::wstring> left = testing_support::Entries(scratch / L"E198EAB7");
    left.erase(L"link");
    EXPECT_EQ((std::set<std::wstring>{L"Brivanta"}), left);
    const std::wstring held_name = held.substr(held.rfind(L'\\') + 1);
    EXPECT_EQ((std::set<std::wstring>{held_name, held_name + L"-tag"}), testing_support::Entries(program));
    EXPECT_EQ("not ours", testing_support::ReadBytes(outside + L"\\kept.txt"));
}

}  // namespace
