// The installation probe on the machine's real drives (under Wine only C:
// and Z: exist, so d: is an unusable candidate and z: no candidate at all),
// with the suite's presence and the user's rights given by the test.
#include <gtest/gtest.h>

#include <windows.h>
#include <string>
#include "core/paths.h"
#include "tests/win/support/scratch.h"
#include "updater/app/update_state.h"
#include "updater/driver/probe_installation.h"
#include "updater/lists/file_system.h"

using testing_support::CScratchFolder;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

bool g_suite_installed = false;
int g_vista = 1;
bool g_administrator = true;

bool FakeSuiteInstalled() { return g_suite_installed; }
int FakeVista() { return g_vista; }
bool FakeAdministrator() { return g_administrator; }
int NoDriveUsable(const std::wstring&, int) { return 0; }

const CProbeSystem kFakeSystem{FakeSuiteInstalled, CheckDriveSpace, FakeVista, FakeAdministrator};

bool FolderExists(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

class ProbeTest : public testing::Test {
protected:
    void SetUp() override {
        g_suite_installed = false;
        g_vista = 1;
        g_administrator = true;
        state.checker.settings_folder = scratch.Path();
    }
    void Configure(const std::wstring& word_default_path) {
        WriteBytes(scratch / L"Pellwick.ini",
                   "[Update]\r\nWordDefaultPath=" + std::string(word_default_path.begin(), word_default_path.end()) +
                       "\r\n");
    }

    CScratchFolder scratch;
    CUpdateState state;
};

TEST_F(ProbeTest, ChoosesTheWorkOrInstallationFolder) {
    struct Case {
        const char* name;
        bool suite_installed;
        std::wstring word_default_path;  // "<scratch>" stands for the scratch folder
        std::wstring install_dir;
        std::wstring created;  // a folder the probe must have made, if any
    };
    const Case cases[] = {
        {"installed suite: the work folder, the setting ignored", true, L"<scratch>\\Suite", L"c:\\E198EAB7\\", L""},
        {"missing suite, no setting", false, L"", L"c:\\Brivanta 5\\", L""},
        {"setting on a usable drive", false, L"<scratch>\\Suite", L"<scratch>\\Suite\\", L"<scratch>\\Suite"},
        {"same with a trailing backslash", false, L"<scratch>\\Deep\\Suite\\", L"<scratch>\\Deep\\Suite\\",
         L"<scratch>\\Deep\\Suite"},
        {"setting on an unusable drive", false, L"d:\\Brivanta", L"c:\\Brivanta 5\\", L""},
        {"setting on a drive beyond the candidates", false, L"z:\\tmp\\Brivanta", L"c:\\Brivanta 5\\", L""},
        {"setting without a drive", false, L"Brivanta", L"c:\\Brivanta 5\\", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto expand = [&](std::wstring text) {
            const size_t at = text.find(L"<scratch>");
            if (at != std::wstring::npos) text.replace(at, 9, scratch.Path());
            return text;
        };
        CUpdateState fresh;
        fresh.checker.settings_folder = scratch.Path();
        g_suite_installed = c.suite_installed;
        Configure(expand(c.word_default_path));
        ASSERT_EQ(ProbeInstallation(fresh, L"http://server:8080", false, kFakeSystem), ProbeResult::kReady);
        EXPECT_EQ(fresh.suite_missing, c.suite_installed ? 0 : 1);
        EXPECT_EQ(fresh.install_dir, expand(c.install_dir));
        if (!c.created.empty()) {
            EXPECT_TRUE(FolderExists(expand(c.created)));
        }
        if (c.suite_installed) {
            EXPECT_FALSE(FolderExists(expand(c.word_default_path)));
        }
    }
}

// The download empties the configured folder and a failed installation
// removes it: a folder that is not the suite's own gives way to the default,
// and so does one that cannot be made.
TEST_F(ProbeTest, AFolderThatMustNotBeEmptiedGivesWayToTheDefault) {
    for (const wchar_t* folder : {L"Data", L"Earlier", L"Cancelled\\program\\forms", L"Empty"})
        CreateFolderPath(scratch / folder);
    WriteBytes(scratch / L"Data\\records.txt", "patient records");
    WriteBytes(scratch / L"Earlier\\productinfo.txt", "V:5,0,7,30");
    WriteBytes(scratch / L"Cancelled\\program\\forms\\a.xml", "<a/>");
    WriteBytes(scratch / L"AFile", "x");
    wchar_t windows[MAX_PATH] = {};
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring fallback = L"c:\\Brivanta 5\\";
    const struct {
        std::wstring configured;
        std::wstring install_dir;
    } cases[] = {
        {L"c:\\", fallback},
        {L"C:\\", fallback},
        {L"c:\\.", fallback},
        {scratch / L"Suite\\..", fallback},
        {scratch / L"%TEMP%", fallback},
        {scratch / L"Data", fallback},  // holds something that is not the suite
        {std::wstring(windows) + L"\\Brivanta", std::wstring(windows) + L"\\Brivanta\\"},  // below, not above
        {std::wstring(windows).substr(0, 2) + L"\\windows", fallback},
        {scratch / L"AFile\\Suite", fallback},  // cannot be made
        {scratch / L"Earlier", scratch / L"Earlier\\"},
        {scratch / L"Cancelled\\", scratch / L"Cancelled\\"},
        {scratch / L"Empty", scratch / L"Empty\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "configured: " << std::string(c.configured.begin(), c.configured.end()));
        CUpdateState fresh;
        fresh.checker.settings_folder = scratch.Path();
        Configure(c.configured);
        ASSERT_EQ(ProbeInstallation(fresh, L"http://server", false, kFakeSystem), ProbeResult::kReady);
        EXPECT_EQ(core::LowerAscii(fresh.install_dir), core::LowerAscii(c.install_dir));
    }
    EXPECT_EQ(ReadBytes(scratch / L"Data\\records.txt"), "patient records");
    EXPECT_FALSE(FolderExists(scratch / L"%TEMP%"));
}

TEST_F(ProbeTest, OrdinaryUserOnVistaInstallsOutsideProgramFiles) {
    struct Case {
        int vista;
        bool administrator;
        std::wstring word_default_path;
        std::wstring install_dir;
    };
    const Case cases[] = {
        {1, false, L"C:\\Program Files\\Brivanta", L"C:\\EMR\\Brivanta 5\\"},
        {1, false, L"", L"c:\\Brivanta 5\\"},
        {1, true, L"C:\\Program Files\\Brivanta", L"C:\\Program Files\\Brivanta\\"},
        {0, false, L"C:\\Program Files\\Brivanta", L"C:\\Program Files\\Brivanta\\"},
        {-1, false, L"C:\\Program Files\\Brivanta", L"C:\\Program Files\\Brivanta\\"},  // version unreadable
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case #" << (&c - cases));
        CUpdateState fresh;
        fresh.checker.settings_folder = scratch.Path();
        g_vista = c.vista;
        g_administrator = c.administrator;
        Configure(c.word_default_path);
        ASSERT_EQ(ProbeInstallation(fresh, L"http://server", false, kFakeSystem), ProbeResult::kReady);
        EXPECT_EQ(fresh.install_dir, c.install_dir);
    }
}

TEST_F(ProbeTest, AddressIsLoweredAndGivenTheScheme) {
    Configure(L"");
    ASSERT_EQ(ProbeInstallation(state, L"Update.Ward7:8080", false, kFakeSystem), ProbeResult::kReady);
    EXPECT_EQ(state.server_url, L"http://update.ward7:8080");
    ASSERT_EQ(ProbeInstallation(state, L"HTTP://Update.Ward7", false, kFakeSystem), ProbeResult::kReady);
    EXPECT_EQ(state.server_url, L"http://update.ward7");
}

TEST_F(ProbeTest, DocumentsAreMadeOnlyWhenAsked) {
    Configure(L"");
    ASSERT_EQ(ProbeInstallation(state, L"http://server", false, kFakeSystem), ProbeResult::kReady);
    EXPECT_FALSE(state.checker.server_list_doc);
    EXPECT_FALSE(state.list_docs[0]);

    ASSERT_EQ(ProbeInstallation(state, L"http://server", true, kFakeSystem), ProbeResult::kReady);
    ASSERT_TRUE(state.list_docs[0] && state.list_docs[1] && state.list_docs[2]);
    EXPECT_EQ(state.checker.server_list_doc.Get(), state.list_docs[0].Get());
    EXPECT_EQ(state.checker.client_list_doc.Get(), state.list_docs[1].Get());
}

TEST_F(ProbeTest, NoUsableDriveStopsBeforeAnythingIsMade) {
    Configure(scratch / L"Suite");
    const CProbeSystem no_drive{FakeSuiteInstalled, NoDriveUsable, FakeVista, FakeAdministrator};
    EXPECT_EQ(ProbeInstallation(state, L"http://server", true, no_drive), ProbeResult::kNoUsableDrive);
    EXPECT_TRUE(state.install_dir.empty());
    EXPECT_FALSE(state.checker.server_list_doc);
    EXPECT_FALSE(FolderExists(scratch / L"Suite"));
}

}  // namespace
