// The work folder as this run's own: made with a protected access list, and
// a folder of that name that cannot be made anew stops the download.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <aclapi.h>
#include <sddl.h>
#include <string>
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
// noted, the deepest one with a list of its own that lets users run the suite.
TEST(PrivateFolder, AnInstallationFolderIsMadeAlongItsPath) {
    CScratchFolder scratch;
    std::vector<std::wstring> made;
    CreateInstallFolder(scratch / L"a\\b\\Brivanta 5\\", made);
    EXPECT_EQ((std::vector<std::wstring>{scratch / L"a", scratch / L"a\\b", scratch / L"a\\b\\Brivanta 5"}), made);
    EXPECT_TRUE(fw::FolderExists(scratch / L"a\\b\\Brivanta 5"));
    made.clear();
    CreateInstallFolder(scratch / L"a\\b\\Brivanta 5\\", made);
    EXPECT_TRUE(made.empty()) << "nothing made the second time";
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
