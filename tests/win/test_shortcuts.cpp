// The quick-start shortcut: created in the start-up folder through the
// shell's link objects, read back, and removed by its target; and the
// per-user data folder.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <string>
#include "framework/com.h"
#include "framework/file.h"
#include "tests/win/support/scratch.h"
#include "tests/win/support/unix_links.h"
#include "updater/system/app_data_cleanup.h"
#include "updater/system/shortcuts.h"

using testing_support::CScratchFolder;

namespace {

std::wstring StartupFolder() {
    wchar_t path[MAX_PATH] = {};
    EXPECT_TRUE(SUCCEEDED(
        ::SHGetFolderPathW(nullptr, CSIDL_STARTUP | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path)));
    return path;
}

std::wstring Description(const std::wstring& link_path) {
    fw::CComApartment apartment;
    fw::CComRef<IShellLinkW> link;
    ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                       reinterpret_cast<void**>(link.Put()));
    fw::CComRef<IPersistFile> file = link.Query<IPersistFile>(IID_IPersistFile);
    wchar_t text[MAX_PATH] = {};
    if (!file || FAILED(file->Load(link_path.c_str(), STGM_READ)) || FAILED(link->GetDescription(text, MAX_PATH)))
        return L"(unreadable)";
    return text;
}

class Shortcuts : public ::testing::Test {
protected:
    void SetUp() override {
        startup_ = StartupFolder();
        testing_support::RemoveTree(startup_);
        ::SHCreateDirectoryExW(nullptr, startup_.c_str(), nullptr);
    }
    void TearDown() override {
        testing_support::RemoveTree(startup_);
        ::SHCreateDirectoryExW(nullptr, startup_.c_str(), nullptr);
    }

    std::wstring startup_;
};

TEST_F(Shortcuts, CreatedWithLnkAppendedOnceAndResolvedBack) {
    const std::wstring target = L"c:\\brivanta\\program\\swiftboot.exe";
    struct Case {
        std::wstring name;
        std::wstring file;
    };
    const Case cases[] = {
        {L"医疗版3.0快速启动", L"医疗版3.0快速启动.lnk"},
        {L"quick.lnk", L"quick.lnk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        EXPECT_EQ(1, CreateStartupShortcut(target, c.name));
        const std::wstring path = startup_ + L"\\" + c.file;
        ASSERT_TRUE(fw::FileExists(path));
        EXPECT_FALSE(fw::PathExists(path + L".lnk"));
        std::wstring resolved;
        ASSERT_TRUE(ResolveLinkTarget(path, resolved));
        EXPECT_EQ(0, ::lstrcmpiW(target.c_str(), resolved.c_str())) << resolved.c_str();
        EXPECT_EQ(L"医疗版3.1快捷", Description(path));
    }
}

TEST_F(Shortcuts, AMissingStartupFolderIsCreatedForTheShortcut) {
    testing_support::RemoveTree(startup_);
    ASSERT_FALSE(fw::PathExists(startup_));

    RemoveSwiftbootShortcuts();  // nothing to walk
    EXPECT_EQ(1, CreateStartupShortcut(L"c:\\brivanta\\program\\swiftboot.exe", L"quick"));

    EXPECT_TRUE(fw::FileExists(startup_ + L"\\quick.lnk"));
}

TEST_F(Shortcuts, ResolveFailsForWhatIsNoShortcut) {
    CScratchFolder scratch;
    testing_support::WriteBytes(scratch / L"plain.lnk", "not a shell link");
    std::wstring target = L"untouched";
    EXPECT_FALSE(ResolveLinkTarget(scratch / L"plain.lnk", target));
    EXPECT_FALSE(ResolveLinkTarget(scratch / L"missing.lnk", target));
    EXPECT_EQ(L"untouched", target);
}

TEST_F(Shortcuts, OnlyQuickStartShortcutsAreRemovedInEveryFolder) {
    struct Link {
        const wchar_t* file;  // below the start-up folder
        const wchar_t* target;
        bool removed;
    };
    const Link links[] = {
        {L"quick.lnk", L"c:\\brivanta\\program\\swiftboot.exe", true},
        {L"sub\\deeper\\QUICK.lnk", L"C:\\BRIVANTA\\PROGRAM\\SWIFTBOOT.EXE", true},
        {L"sub\\other.lnk", L"c:\\windows\\notepad.exe", false},
        {L"capital.LNK", L"c:\\brivanta\\program\\swiftboot.exe", false},  // not examined
        {L"mentions.lnk", L"c:\\swiftboot\\program.exe", false},
    };
    ::SHCreateDirectoryExW(nullptr, (startup_ + L"\\sub\\deeper").c_str(), nullptr);
    for (const Link& l : links)
        ASSERT_TRUE(CreateShellLink(l.target, startup_ + L"\\" + l.file, L"test")) << l.file;
    testing_support::WriteBytes(startup_ + L"\\notes.txt", "swiftboot.exe");

    RemoveSwiftbootShortcuts();

    for (const Link& l : links) EXPECT_EQ(!l.removed, fw::FileExists(startup_ + L"\\" + l.file)) << l.file;
    EXPECT_TRUE(fw::FileExists(startup_ + L"\\notes.txt"));
}

// The user's start-up folder moved to another folder for the object's life,
// as a redirected folder is: through the user's shell-folder setting.
class CMovedStartupFolder {
public:
    explicit CMovedStartupFolder(const std::wstring& folder) {
        ::RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_,
                          nullptr);
        DWORD size = sizeof(saved_);
        had_value_ = ::RegQueryValueExW(key_, L"Startup", nullptr, &saved_type_, saved_, &size) == ERROR_SUCCESS;
        saved_size_ = size;
        EXPECT_EQ(ERROR_SUCCESS, ::RegSetValueExW(key_, L"Startup", 0, REG_SZ,
                                                  reinterpret_cast<const BYTE*>(folder.c_str()),
                                                  static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))));
    }
    ~CMovedStartupFolder() {
        if (had_value_)
            ::RegSetValueExW(key_, L"Startup", 0, saved_type_, saved_, saved_size_);
        else
            ::RegDeleteValueW(key_, L"Startup");
        ::RegCloseKey(key_);
    }
    CMovedStartupFolder(const CMovedStartupFolder&) = delete;
    CMovedStartupFolder& operator=(const CMovedStartupFolder&) = delete;

private:
    static constexpr const wchar_t* kShellFolders =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    HKEY key_ = nullptr;
    bool had_value_ = false;
    DWORD saved_type_ = 0;
    BYTE saved_[2048] = {};
    DWORD saved_size_ = 0;
};

// Removes a link made by MakeFolderLink, the link only. Under Wine
// RemoveDirectoryW refuses a link whose target folder is not empty.
bool RemoveFolderLink(const std::wstring& link) {
    std::string command = "/bin/rm " + testing_support::UnixPath(link);
    std::wstring line(command.begin(), command.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    // Wine does not report the end of a Unix program: wait for its effect.
    for (int i = 0; i < 200 && fw::PathExists(link); ++i) ::Sleep(50);
    return !fw::PathExists(link);
}

// Wine shows a Unix link to a folder as a folder with the reparse-point
// attribute, as Windows shows a junction. The usual start-up folder's path
// has a space, which the Unix command that makes a link would split at: the
// start-up folder is moved to a scratch folder for the test.
TEST(ShortcutRemoval, TheWalkNeverEntersALinkedFolder) {
    CScratchFolder scratch;
    const std::wstring startup = scratch / L"startup";
    const std::wstring outside = scratch / L"outside";
    const std::wstring launcher = L"c:\\brivanta\\program\\swiftboot.exe";
    ::SHCreateDirectoryExW(nullptr, (startup + L"\\sub").c_str(), nullptr);
    ::SHCreateDirectoryExW(nullptr, outside.c_str(), nullptr);
    ASSERT_TRUE(CreateShellLink(launcher, startup + L"\\sub\\inside.lnk", L"test"));
    ASSERT_TRUE(CreateShellLink(launcher, outside + L"\\outside.lnk", L"test"));
    const std::wstring links[] = {
        startup + L"\\linked",     // to a folder outside the start-up folder
        startup + L"\\sub\\loop",  // to the start-up folder itself
    };
    testing_support::MakeFolderLink(links[0], outside);
    testing_support::MakeFolderLink(links[1], startup);
    CMovedStartupFolder moved(startup);
    ASSERT_EQ(startup, StartupFolder());

    RemoveSwiftbootShortcuts();
    // The links go before anything is checked: the scratch folder's removal would follow them.
    for (const std::wstring& link : links) ASSERT_TRUE(RemoveFolderLink(link)) << link.c_str();

    EXPECT_TRUE(fw::FileExists(outside + L"\\outside.lnk"));
    EXPECT_FALSE(fw::PathExists(startup + L"\\sub\\inside.lnk"));
}

TEST(AppDataFolder, RemovesTheSuitesPerUserFolderOnly) {
    wchar_t app_data[1024] = {};
    ASSERT_GT(::GetEnvironmentVariableW(L"APPDATA", app_data, 1024), 5u);
    const std::wstring brivanta = std::wstring(app_data) + L"\\Brivanta";
    ::SHCreateDirectoryExW(nullptr, (brivanta + L"\\med\\cache").c_str(), nullptr);
    testing_support::WriteBytes(brivanta + L"\\med\\cache\\a.dat", "a");
    testing_support::WriteBytes(brivanta + L"\\other.dat", "b");

    CleanAppDataFolder();

    EXPECT_FALSE(fw::PathExists(brivanta + L"\\med"));
    EXPECT_TRUE(fw::FileExists(brivanta + L"\\other.dat"));
    testing_support::RemoveTree(brivanta);
}

TEST(AppDataFolder, AShortOrMissingVariableRemovesNothing) {
    wchar_t saved[1024] = {};
    ASSERT_GT(::GetEnvironmentVariableW(L"APPDATA", saved, 1024), 5u);
    CScratchFolder scratch;
    // "X:\ab" would name the folder X:\ab\Brivanta\med; five characters are too few.
    wchar_t folder_before[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, folder_before);
    ::SetCurrentDirectoryW(scratch.Path().c_str());
    ::SHCreateDirectoryExW(nullptr, (scratch / L"ab\\Brivanta\\med").c_str(), nullptr);
    testing_support::WriteBytes(scratch / L"ab\\Brivanta\\med\\a.dat", "a");
    for (const wchar_t* value : {L"ab", L"", static_cast<const wchar_t*>(nullptr)}) {
        ::SetEnvironmentVariableW(L"APPDATA", value);
        CleanAppDataFolder();
        EXPECT_TRUE(fw::FileExists(scratch / L"ab\\Brivanta\\med\\a.dat"));
    }
    ::SetEnvironmentVariableW(L"APPDATA", saved);
    ::SetCurrentDirectoryW(folder_before);
}

}  // namespace
