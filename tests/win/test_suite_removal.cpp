// Removal of earlier versions: the portable version with the guard on the
// folder it deletes, and the installer-based version through the recording
// installer stand-in.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <string>
#include <vector>
#include "core/paths.h"
#include "framework/file.h"
#include "framework/handle.h"
#include "tests/win/support/recording_display.h"
#include "tests/win/support/scratch.h"
#include "tests/win/support/standin_installer.h"
#include "tests/win/support/standin_suite.h"
#include "tests/win/support/unix_links.h"
#include "updater/app/update_state.h"
#include "updater/system/registry_view.h"
#include "updater/system/suite_location.h"
#include "updater/system/suite_removal.h"
#include "updater/system/suite_root_guard.h"

using testing_support::CRecordingDisplay;
using testing_support::CScratchFolder;

namespace {

void CreateFileAt(const std::wstring& path) {
    const std::wstring folder = path.substr(0, path.rfind(L'\\'));
    ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    testing_support::WriteBytes(path, "x");
}

bool ClassRegistered() {
    std::wstring value;
    return ReadServerCommandLine(ServerKey::kNative, value) || ReadServerCommandLine(ServerKey::kWow6432Node, value);
}

std::vector<std::wstring> StatusWrites(const CRecordingDisplay& display) {
    std::vector<std::wstring> writes;
    for (const CRecordingDisplay::RowWrite& w : display.row_writes)
        writes.push_back((w.list == DisplayList::kStatus ? L"status " : L"other ") + std::to_wstring(w.row) + L": " +
                         w.text);
    return writes;
}

const std::vector<std::wstring> kPortableTexts = {
    L"status 3: 正在卸载以前安装旧的绿色版本...",
    L"status 4: 大概需要10-25秒,请稍候",
    L"status 4: 卸载成功!",
};

class SuiteRemoval : public ::testing::Test {
protected:
    void SetUp() override {
        ::GetCurrentDirectoryW(MAX_PATH, folder_before_);
        Clear();
    }
    void TearDown() override {
        ::SetCurrentDirectoryW(folder_before_);
        Clear();
    }
    static void Clear() {
        testing_support::ClearStandinMarks();
        testing_support::UnregisterSuiteClass();
        testing_support::UnregisterFullVersions();
    }

    wchar_t folder_before_[MAX_PATH] = {};
    CScratchFolder scratch_;
    CUpdateState state_;
    CRecordingDisplay display_;
};

TEST_F(SuiteRemoval, PortableVersionPresentIsRemovedWithItsRegistration) {
    const auto suite = testing_support::InstallStandinSuite(scratch_ / L"Brivanta", "V:5,0,7,30");
    CreateFileAt(suite.program + L"\\med3_temp\\tempfile\\a.tmp");
    ASSERT_TRUE(fw::FolderExists(suite.root));

    EXPECT_TRUE(RemovePortableVersion(state_, display_));

    EXPECT_FALSE(fw::PathExists(suite.root));
    EXPECT_TRUE(fw::FolderExists(scratch_.Path()));
    EXPECT_FALSE(ClassRegistered());
    EXPECT_EQ(1, state_.suite_missing);
    EXPECT_EQ(kPortableTexts, StatusWrites(display_));
}

TEST_F(SuiteRemoval, PortableVersionAbsentShowsNothingAndTouchesNothing) {
    struct Case {
        const char* name;
        bool register_class;  // registered, but zentor.exe is missing
    };
    for (const Case& c : {Case{"not registered", false}, Case{"registered, executable missing", true}}) {
        SCOPED_TRACE(c.name);
        const std::wstring root = scratch_ / L"Brivanta";
        CreateFileAt(root + L"\\program\\Tessaly.dll");
        if (c.register_class) testing_support::RegisterSuiteClass(L"\"" + root + L"\\program\\zentor.exe\" -nodefault");
        CUpdateState state;
        CRecordingDisplay display;

        EXPECT_FALSE(RemovePortableVersion(state, display));

        EXPECT_EQ(0, state.suite_missing);
        EXPECT_TRUE(display.row_writes.empty());
        EXPECT_TRUE(fw::FileExists(root + L"\\program\\Tessaly.dll"));
        EXPECT_EQ(c.register_class, ClassRegistered());
        testing_support::UnregisterSuiteClass();
    }
}

// Registration values that cut to a folder that must not be removed. Every
// case lives on a drive letter mapped onto a scratch folder, which is also
// the current drive, so that a guard gone wrong could only empty that folder.
TEST_F(SuiteRemoval, GuardLeavesEveryFileInPlaceForDangerousValues) {
    struct Case {
        const char* name;
        std::wstring value;              // LocalServer32, with X: for the mapped drive
        std::vector<std::wstring> files;  // below the mapped drive's root
        std::wstring current_folder;     // below the root, where relative paths lead
    };
    const std::vector<Case> cases = {
        {"drive root", L"\"X:\\zentor.exe\" -nodefault", {L"zentor.exe", L"marker.txt", L"sub\\file.txt"}, L"."},
        {"drive", L"\"X:\\program\\zentor.exe\" -nodefault", {L"program\\zentor.exe", L"marker.txt"}, L"."},
        {"no backslash: the current drive's root", L"zentor.exe -nodefault", {L"zentor.exe", L"marker.txt"}, L"."},
        {"relative", L"\"suite\\program\\zentor.exe\"",
         {L"work\\suite\\program\\zentor.exe", L"work\\suite\\marker.txt", L"work\\marker.txt"}, L"work"},
        {"a folder named after the executable",
         L"\"X:\\a\\outer\\zentor.exe.d\\brivanta\\program\\zentor.exe\" -nodefault",
         {L"a\\outer\\zentor.exe.d\\brivanta\\program\\zentor.exe", L"a\\marker.txt", L"a\\outer\\marker.txt"}, L"."},
    };
    const std::wstring drive_folder = scratch_ / L"drive";
    ASSERT_TRUE(::CreateDirectoryW(drive_folder.c_str(), nullptr));
    testing_support::CMappedDrive drive(L'P', drive_folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::wstring& file : c.files) CreateFileAt(drive.Root() + file);
        ASSERT_TRUE(::SetCurrentDirectoryW((drive.Root() + c.current_folder).c_str()));
        std::wstring value = c.value;
        for (wchar_t& ch : value)
            if (ch == L'X') ch = L'P';
        testing_support::RegisterSuiteClass(value);
        CUpdateState state;
        CRecordingDisplay display;

        EXPECT_TRUE(RemovePortableVersion(state, display));

        for (const std::wstring& file : c.files) EXPECT_TRUE(fw::FileExists(drive.Root() + file)) << file.c_str();
        // Everything else goes on as after a failed removal.
        EXPECT_FALSE(ClassRegistered());
        EXPECT_EQ(1, state.suite_missing);
        EXPECT_EQ(kPortableTexts, StatusWrites(display));
        ::SetCurrentDirectoryW(folder_before_);
        testing_support::RemoveTree(drive_folder);
        ASSERT_TRUE(::CreateDirectoryW(drive_folder.c_str(), nullptr));
    }
}

std::wstring ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    EXPECT_TRUE(SUCCEEDED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) << csidl;
    return path;
}

std::wstring ShortForm(const std::wstring& path) {
    wchar_t short_path[MAX_PATH] = {};
    const DWORD length = ::GetShortPathNameW(path.c_str(), short_path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(short_path) : std::wstring();
}

// A 64-bit program folder, which a 32-bit process learns only from the
// environment, stands in for a folder of the scratch folder here.
class GuardedProgramW6432 {
public:
    explicit GuardedProgramW6432(const std::wstring& folder, const wchar_t* variable = L"ProgramW6432")
        : variable_(variable) {
        const DWORD length = ::GetEnvironmentVariableW(variable_, before_, MAX_PATH);
        had_ = length > 0 && length < MAX_PATH;
        ::SetEnvironmentVariableW(variable_, folder.c_str());
    }
    ~GuardedProgramW6432() { ::SetEnvironmentVariableW(variable_, had_ ? before_ : nullptr); }

private:
    const wchar_t* variable_;
    wchar_t before_[MAX_PATH] = {};
    bool had_ = false;
};

// Each folder the guard lists is refused by itself, checked before any
// stand-in is set: no case passes because another listed folder lies
// inside it.
TEST_F(SuiteRemoval, EveryGuardedFolderIsRefusedByItself) {
    for (int csidl : {CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_PROFILE,
                      CSIDL_COMMON_APPDATA, CSIDL_PROGRAM_FILES_COMMON, CSIDL_PROGRAM_FILES_COMMONX86,
                      CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_APPDATA, CSIDL_LOCAL_APPDATA,
                      CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_DOCUMENTS}) {
        const std::wstring folder = ShellFolder(csidl);
        EXPECT_TRUE(HoldsASystemFolder(folder)) << csidl << " " << testing::PrintToString(folder);
    }
    EXPECT_FALSE(HoldsASystemFolder(scratch_ / L"Brivanta"));
    for (const wchar_t* variable : {L"ProgramW6432", L"CommonProgramW6432"}) {
        const std::wstring stand_in = scratch_ / variable;
        ASSERT_TRUE(::CreateDirectoryW(stand_in.c_str(), nullptr));
        EXPECT_FALSE(HoldsASystemFolder(stand_in));
        GuardedProgramW6432 guarded(stand_in, variable);
        EXPECT_TRUE(HoldsASystemFolder(stand_in)) << testing::PrintToString(std::wstring(variable));
    }
}

TEST_F(SuiteRemoval, NoProfileNorTheFoldersAboveOneIsASuiteRoot) {
    const std::wstring profile = ShellFolder(CSIDL_PROFILE);
    const std::wstring profiles = profile.substr(0, profile.rfind(L'\\'));
    for (const std::wstring& folder : {profile, profiles, profiles + L"\\Public", profiles + L"\\someone",
                                       profiles.substr(0, 2) + L"\\"})
        EXPECT_TRUE(IsAProfileOrAbove(folder)) << testing::PrintToString(folder);
    EXPECT_FALSE(IsAProfileOrAbove(profile + L"\\Brivanta"));
    EXPECT_FALSE(IsAProfileOrAbove(scratch_.Path()));
}

// Only a folder that holds the suite's marks is removed: its version file
// and a "program" folder holding the registered executable.
TEST_F(SuiteRemoval, OnlyAFolderWithTheSuitesMarksIsASuiteRoot) {
    const std::wstring root = scratch_ / L"Suite";
    CreateFileAt(root + L"\\Program\\zentor.exe");
    const std::wstring executable = root + L"\\Program\\zentor.exe";
    EXPECT_EQ(L"", SuiteRootToRemove(executable)) << "no version file";
    CreateFileAt(root + L"\\productinfo.txt");
    EXPECT_EQ(core::LowerAscii(root), SuiteRootToRemove(executable));
    CreateFileAt(root + L"\\bin\\zentor.exe");
    EXPECT_EQ(L"", SuiteRootToRemove(root + L"\\bin\\zentor.exe")) << "not the program folder";
    EXPECT_EQ(L"", SuiteRootToRemove(root + L"\\Program\\missing\\..\\zentor.exe"));
    const std::wstring percent = scratch_ / L"Suite %TEMP%";
    CreateFileAt(percent + L"\\program\\zentor.exe");
    CreateFileAt(percent + L"\\productinfo.txt");
    EXPECT_EQ(L"", SuiteRootToRemove(percent + L"\\program\\zentor.exe")) << "a path with %";
}

TEST_F(SuiteRemoval, GuardNeverAllowsASystemFolderOrAFolderAboveOne) {
    const std::wstring windows = ShellFolder(CSIDL_WINDOWS), profile = ShellFolder(CSIDL_PROFILE);
    const std::wstring program_data = ShellFolder(CSIDL_COMMON_APPDATA);
    const std::wstring common_files = ShellFolder(CSIDL_PROGRAM_FILES_COMMON);
    const std::wstring profile_parent = profile.substr(0, profile.rfind(L'\\'));
    const std::wstring program_files_64 = scratch_ / L"Program Files";
    ASSERT_TRUE(::CreateDirectoryW(program_files_64.c_str(), nullptr));
    GuardedProgramW6432 guarded(program_files_64);
    std::vector<std::wstring> roots = {windows,      profile,      profile_parent,   program_data,
                                       common_files, program_files_64, scratch_.Path()};
    // A registry value may spell the root in its 8.3 short form.
    int short_forms = 0;
    for (const std::wstring& folder : {ShellFolder(CSIDL_PROGRAM_FILES), program_data, common_files, program_files_64}) {
        const std::wstring short_form = ShortForm(folder);
        if (short_form.empty() || ::lstrcmpiW(short_form.c_str(), folder.c_str()) == 0) continue;
        roots.push_back(short_form);
        ++short_forms;
    }
    EXPECT_GT(short_forms, 0) << "no folder with a short name distinct from its long one";
    for (const std::wstring& root : roots) {
        SCOPED_TRACE(testing::PrintToString(root));
        EXPECT_EQ(L"", SuiteRootToRemove(root + L"\\program\\zentor.exe"));
    }
    // A suite below the profile is the user's own.
    const std::wstring own = ShellFolder(CSIDL_PROFILE) + L"\\Brivanta";
    CreateFileAt(own + L"\\program\\zentor.exe");
    CreateFileAt(own + L"\\productinfo.txt");
    EXPECT_EQ(core::LowerAscii(own), SuiteRootToRemove(own + L"\\program\\zentor.exe"));
    testing_support::RemoveTree(own);
    CreateFileAt(scratch_ / L"Brivanta\\Program\\zentor.exe");
    CreateFileAt(scratch_ / L"Brivanta\\productinfo.txt");
    EXPECT_NE(L"", SuiteRootToRemove(scratch_ / L"Brivanta\\Program\\zentor.exe"));
}

// The recording installer stand-in in place of the system's installer (the
// prefix is this program's own), and a copy of it in the current folder,
// which the search path would try before the system folders.
class FullVersionRemoval : public SuiteRemoval {
protected:
    void SetUp() override {
        SuiteRemoval::SetUp();
        const std::wstring bin = scratch_ / L"bin";
        ASSERT_TRUE(::CreateDirectoryW(bin.c_str(), nullptr));
        installer_ = SystemProgramPath(L"msiexec.exe");
        // Wine prefers its own program in the system folder to the file there.
        fw::CRegKey overrides;
        ASSERT_EQ(ERROR_SUCCESS, overrides.Create(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", KEY_SET_VALUE));
        const wchar_t native[] = L"native";
        ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExW(overrides.Get(), L"msiexec.exe", 0, REG_SZ,
                                                  reinterpret_cast<const BYTE*>(native), sizeof(native)));
        ASSERT_TRUE(::CopyFileW(testing_support::InstallerStandin().c_str(), installer_.c_str(), FALSE));
        ASSERT_TRUE(::CopyFileW(testing_support::InstallerStandin().c_str(), (bin + L"\\msiexec.exe").c_str(), FALSE));
        ASSERT_TRUE(::SetCurrentDirectoryW(bin.c_str()));
    }
    std::wstring installer_;
};

TEST_F(FullVersionRemoval, RunsTheInstallerForTheProductFoundAndWaitsForIt) {
    testing_support::RegisterFullVersion(L"{6C1A3A60-0B1E-4D5C-9E55-0A5D2B7C1F01}");
    testing_support::SetInstallerMillis(1500);

    EXPECT_TRUE(RemoveFullVersion(state_, display_));

    const testing_support::InstallerTrace trace = testing_support::ReadInstallerTrace();
    EXPECT_EQ(1u, trace.start_count);
    EXPECT_EQ(1u, trace.end_count);
    EXPECT_EQ(L"\"" + installer_ + L"\" /x {6C1A3A60-0B1E-4D5C-9E55-0A5D2B7C1F01} /quiet /norestart",
              trace.command_line);
    EXPECT_EQ(0, ::lstrcmpiW(installer_.c_str(), trace.module_path.c_str())) << trace.module_path.c_str();
    EXPECT_EQ(1, state_.suite_missing);
    const std::vector<std::wstring> texts = {
        L"status 3: 正在卸载以前安装旧的完整版本...",
        L"status 4: 大概需要10-25秒,请稍候",
        L"status 4: 卸载以前的旧版本成功!",
    };
    EXPECT_EQ(texts, StatusWrites(display_));
}

TEST_F(FullVersionRemoval, NoMatchingProductStartsNothing) {
    testing_support::RegisterFullVersion(L"{0D0D0D0D-0000-0000-0000-000000000001}", L"Other Office 医疗版");

    EXPECT_FALSE(RemoveFullVersion(state_, display_));

    EXPECT_EQ(0u, testing_support::ReadInstallerTrace().start_count);
    EXPECT_EQ(0, state_.suite_missing);
    const std::vector<std::wstring> texts = {
        L"status 3: 正在卸载以前安装旧的完整版本...",
        L"status 4: 大概需要10-25秒,请稍候",
    };
    EXPECT_EQ(texts, StatusWrites(display_));
}

// The subkeys of the list of installed programs in enumeration order.
std::vector<std::wstring> EnumeratedEntries() {
    std::vector<std::wstring> names;
    const wchar_t* list_key = UninstallListKey(true);
    fw::CRegKey list;
    if (list.Open(HKEY_LOCAL_MACHINE, list_key, KEY_READ | MachineSoftwareView(list_key)) != ERROR_SUCCESS)
        return names;
    wchar_t name[260];
    DWORD length = 260;
    for (DWORD i = 0; ::RegEnumKeyExW(list.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, length = 260)
        names.push_back(name);
    return names;
}

TEST_F(SuiteRemoval, ProductCodeIsTheFirstEntryNamingTheSuite) {
    const std::wstring later_alphabetically = L"{BBBBBBBB-0000-0000-0000-000000000002}";
    const std::wstring earlier_alphabetically = L"{AAAAAAAA-0000-0000-0000-000000000001}";
    testing_support::RegisterFullVersion(later_alphabetically, L"Solvane Office 医疗版 5.0.7 (x86)");
    testing_support::RegisterFullVersion(earlier_alphabetically, L"Brivanta: Solvane Office 医疗版");
    std::wstring first;
    for (const std::wstring& name : EnumeratedEntries())
        if (name == later_alphabetically || name == earlier_alphabetically) {
            first = name;
            break;
        }
    ASSERT_FALSE(first.empty());

    EXPECT_EQ(first, FindSuiteProductCode());
    // The 32-bit-Windows list, as the 64-bit build reaches it, is the same list.
    EXPECT_EQ(first, FindSuiteProductCode(false));
}

TEST_F(SuiteRemoval, ProductCodeIsEmptyForNamesThatDoNotMatch) {
    struct Case {
        const char* name;
        std::wstring display_name;
        bool only_64bit_view;
    };
    const Case cases[] = {
        {"letter case differs", L"solvane office 医疗版", false},
        {"without the edition", L"Solvane Office", false},
        {"longer than the buffer", L"Solvane Office 医疗版" + std::wstring(600, L'x'), false},
        {"only in the 64-bit view", L"Solvane Office 医疗版", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::UnregisterFullVersions();
        testing_support::RegisterFullVersion(L"{CCCCCCCC-0000-0000-0000-000000000003}", c.display_name,
                                             c.only_64bit_view);
        EXPECT_EQ(L"", FindSuiteProductCode());
    }
}

TEST_F(SuiteRemoval, EntriesWithoutAStringDisplayNameAreSkipped) {
    const wchar_t* list_key = UninstallListKey(true);
    const std::wstring odd = std::wstring(list_key) + L"\\{00000000-ODD0-0000-0000-000000000000}";
    fw::CRegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_LOCAL_MACHINE, odd.c_str(), KEY_ALL_ACCESS | MachineSoftwareView(list_key)));
    const DWORD number = 7;
    ::RegSetValueExW(key.Get(), L"DisplayName", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
    key.Close();
    testing_support::RegisterFullVersion(L"{DDDDDDDD-0000-0000-0000-000000000004}");

    EXPECT_EQ(L"{DDDDDDDD-0000-0000-0000-000000000004}", FindSuiteProductCode());
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, odd.c_str());
}

}  // namespace
