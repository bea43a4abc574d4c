// The runtime prerequisite installed from the package this program carries
// (the build's stand-in, whose "install.exe /q" writes the marker key), from
// a package whose installer does not start, and without a package.
#include <gtest/gtest.h>

#include <windows.h>
#include <string>
#include "framework/file.h"
#include "framework/handle.h"
#include "tests/win/support/package_modules.h"
#include "updater/app/globals.h"
#include "updater/system/runtime_install.h"

using testing_support::CPackageModule;

namespace {

const wchar_t kMarkerKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{86CE1746-9EFF-3C9C-8755-81EA8903AC34}";

std::wstring TempFolder() {
    wchar_t folder[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, folder);
    return folder;
}

// Where the shipped 32-bit updater looks: the 32-bit view.
bool MarkerExists() {
    fw::CRegKey key;
    return key.Open(HKEY_LOCAL_MACHINE, kMarkerKey, KEY_READ | KEY_WOW64_32KEY) == ERROR_SUCCESS;
}

void DeleteMarker() { ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kMarkerKey, KEY_WOW64_32KEY, 0); }

// The clean-up is not waited for by the installation; the test waits for it.
bool FolderGoneWithin(const std::wstring& folder, DWORD millis) {
    for (DWORD waited = 0; waited < millis; waited += 100) {
        if (!fw::PathExists(folder)) return true;
        ::Sleep(100);
    }
    return !fw::PathExists(folder);
}

class RuntimeInstall : public ::testing::Test {
protected:
    void SetUp() override {
        DeleteMarker();
        g_runtime_done = 0;
        ::DeleteFileW(package_.c_str());
    }
    void TearDown() override { DeleteMarker(); }

    const std::wstring package_ = TempFolder() + L"Kestrix_Runtime.zip";
    const std::wstring unpacked_ = TempFolder() + L"E3F3D3G3_Kestrix";
};

TEST_F(RuntimeInstall, MarkerPresentWritesAndStartsNothing) {
    fw::CRegKey marker;
    ASSERT_EQ(ERROR_SUCCESS, marker.Create(HKEY_LOCAL_MACHINE, kMarkerKey, KEY_WRITE | KEY_WOW64_32KEY));
    EXPECT_FALSE(IsRuntimeMissing());
    EXPECT_EQ(1u, InstallRuntime(nullptr));
    EXPECT_EQ(1, g_runtime_done.load());
    EXPECT_FALSE(fw::PathExists(package_));
    EXPECT_FALSE(fw::PathExists(unpacked_));
}

TEST_F(RuntimeInstall, MarkerMissingRunsTheInstallerQuietlyAndCleansUp) {
    EXPECT_TRUE(IsRuntimeMissing());
    EXPECT_EQ(1u, InstallRuntime(nullptr));
    EXPECT_EQ(1, g_runtime_done.load());
    // The stand-in writes the marker only when it was given "/q".
    EXPECT_TRUE(MarkerExists());
    EXPECT_FALSE(IsRuntimeMissing());
    EXPECT_FALSE(fw::PathExists(package_));
    EXPECT_TRUE(FolderGoneWithin(unpacked_, 20000));
}

TEST_F(RuntimeInstall, AnInstallerThatFailsStillCountsAsRun) {
    CPackageModule broken(L"packages_broken.dll");
    EXPECT_EQ(1, InstallRuntimeFrom(broken.Get()));
    EXPECT_EQ(1, g_runtime_done.load());
    EXPECT_FALSE(MarkerExists());
    EXPECT_FALSE(fw::PathExists(package_));
    EXPECT_TRUE(FolderGoneWithin(unpacked_, 20000));
}

TEST_F(RuntimeInstall, MissingPackageFailsAndStillSetsTheFlag) {
    EXPECT_EQ(0, InstallRuntimeFrom(::GetModuleHandleW(L"kernel32.dll")));
    EXPECT_EQ(1, g_runtime_done.load());
    EXPECT_FALSE(fw::PathExists(package_));
    EXPECT_FALSE(MarkerExists());
}

}  // namespace
