// The registration of the suite's server: written directly (what an
// administrator gets, and so DeployServiceStub under Wine), or by the real
// stub standing in for the suite's executable (the branch of an ordinary user
// on Windows Vista or later, called directly since Wine's user is always an
// administrator). Wine ignores per-user class registrations when it
// activates a server, so the registry is checked, not activation.
#include <gtest/gtest.h>

#include <windows.h>
#include <string>
#include "core/paths.h"
#include "framework/file.h"
#include "framework/handle.h"
#include "tests/win/support/package_modules.h"
#include "tests/win/support/scratch.h"
#include "tests/win/support/standin_installer.h"
#include "tests/win/support/standin_suite.h"
#include "updater/system/registry_view.h"
#include "updater/system/stub_deployment.h"

using testing_support::CPackageModule;
using testing_support::CScratchFolder;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

const wchar_t kUserClassKey[] = L"Software\\Classes\\CLSID\\{F85C1278-E473-4da2-88DF-3CF29A31FFD0}";
const char kSuiteBytes[] = "the suite's own zentor.exe";

// The default value of a key; empty when it is missing.
std::wstring DefaultValue(HKEY root, const std::wstring& key_name, REGSAM view = 0) {
    fw::CRegKey key;
    if (key.Open(root, key_name.c_str(), KEY_READ | view) != ERROR_SUCCESS) return L"";
    wchar_t value[1024] = {};
    DWORD size = sizeof(value) - sizeof(wchar_t);
    if (::RegQueryValueExW(key.Get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS)
        return L"";
    return value;
}

std::wstring NativeServerValue() {
    return DefaultValue(HKEY_CLASSES_ROOT, kNativeServerKey, ClassRegistrationView(kNativeServerKey));
}

// In lower case: the stub names its file as the system gives it, the case of
// the package's entry "Zentor.exe" included.
std::wstring UserServerValue() {
    return core::LowerAscii(DefaultValue(HKEY_CURRENT_USER, std::wstring(kUserClassKey) + L"\\LocalServer32"));
}

std::wstring Quoted(const std::wstring& path) { return core::LowerAscii(L"\"" + path + L"\" -nodefault"); }

// Test keys below HKEY_CLASSES_ROOT, in the view the updater writes.
std::wstring TestValue(const wchar_t* key_name) {
    return DefaultValue(HKEY_CLASSES_ROOT, key_name, ClassRegistrationView(key_name));
}

void DeleteTestKeys() {
    fw::CRegKey classes;
    if (classes.Open(HKEY_CLASSES_ROOT, L"", KEY_ALL_ACCESS | ClassRegistrationView(L"PellwickTest")) == ERROR_SUCCESS)
        ::RegDeleteTreeW(classes.Get(), L"PellwickTest");
}

void DeleteUserClass() { ::RegDeleteTreeW(HKEY_CURRENT_USER, kUserClassKey); }

// A Program folder whose path holds blanks, as below "Program Files".
class StubDeployment : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::UnregisterSuiteClass();
        DeleteUserClass();
        ::CreateDirectoryW(program_.c_str(), nullptr);
    }
    void TearDown() override {
        testing_support::UnregisterSuiteClass();
        DeleteUserClass();
        DeleteTestKeys();
        testing_support::SetInstallerMillis(0);
    }

    // Nothing of the stub is left, and the suite's executable (when there
    // was one) is back under its name.
    void ExpectSuiteBack(bool suite_there = true) {
        if (suite_there) {
            EXPECT_EQ(kSuiteBytes, ReadBytes(executable_));
        } else {
            EXPECT_FALSE(fw::PathExists(executable_));
        }
        EXPECT_FALSE(fw::PathExists(program_ + L"\\zentor_bak.exe"));
        EXPECT_FALSE(fw::PathExists(program_ + L"\\zentor.zip"));
    }

    CScratchFolder scratch_;
    const std::wstring program_ = scratch_ / L"Brivanta Suite Program";
    const std::wstring executable_ = program_ + L"\\zentor.exe";
};

TEST_F(StubDeployment, DirectRegistrationWritesTheUnquotedPathWithItsSwitches) {
    EXPECT_TRUE(RegisterServerDirectly(executable_));
    EXPECT_EQ(L"\"" + executable_ + L"\" -nodefault -nologo", NativeServerValue());
}

TEST_F(StubDeployment, AdministratorGetsTheDirectRegistrationAndNoStub) {
    WriteBytes(executable_, kSuiteBytes);
    DeployServiceStub(executable_);
    EXPECT_EQ(L"\"" + executable_ + L"\" -nodefault -nologo", NativeServerValue());
    EXPECT_EQ(L"", UserServerValue());
    ExpectSuiteBack();
}

// Below a volatile key no lasting key can be created.
TEST_F(StubDeployment, FallbackKeyWhenTheNativeKeyCannotBeCreated) {
    const wchar_t parent[] = L"PellwickTest\\Volatile";
    fw::CRegKey lasting;
    ASSERT_EQ(ERROR_SUCCESS, lasting.Create(HKEY_CLASSES_ROOT, L"PellwickTest", KEY_WRITE | ClassRegistrationView(parent)));
    HKEY volatile_key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_CLASSES_ROOT, parent, 0, nullptr, REG_OPTION_VOLATILE,
                                               KEY_WRITE | ClassRegistrationView(parent), nullptr, &volatile_key,
                                               nullptr));
    ::RegCloseKey(volatile_key);
    const wchar_t native[] = L"PellwickTest\\Volatile\\Class\\LocalServer32";
    const wchar_t fallback[] = L"PellwickTest\\Fallback\\Class\\LocalServer32";
    EXPECT_TRUE(RegisterServerDirectly(executable_, native, fallback));
    EXPECT_EQ(L"\"" + executable_ + L"\" -nodefault -nologo", TestValue(fallback));
    fw::CRegKey key;
    EXPECT_NE(ERROR_SUCCESS, key.Open(HKEY_CLASSES_ROOT, native, KEY_READ | ClassRegistrationView(native)));

    // Neither can be created: nothing is written.
    EXPECT_FALSE(RegisterServerDirectly(executable_, native, L"PellwickTest\\Volatile\\Other\\LocalServer32"));
}

TEST_F(StubDeployment, StubRegistersTheSuitesPathForTheUserAndPutsTheSuiteBack) {
    WriteBytes(executable_, kSuiteBytes);
    EXPECT_TRUE(RegisterThroughStub(executable_));
    EXPECT_EQ(Quoted(executable_), UserServerValue());
    EXPECT_EQ(L"Brivanta Service Manager (Ver 1.0)", DefaultValue(HKEY_CURRENT_USER, kUserClassKey));
    ExpectSuiteBack();
}

TEST_F(StubDeployment, WithoutSuiteExecutableTheStubRegistersAndNothingComesBack) {
    EXPECT_TRUE(RegisterThroughStub(executable_));
    EXPECT_EQ(Quoted(executable_), UserServerValue());
    ExpectSuiteBack(false);
}

TEST_F(StubDeployment, StaleBackupDoesNotReplaceTheSuitesExecutable) {
    WriteBytes(executable_, kSuiteBytes);
    WriteBytes(program_ + L"\\zentor_bak.exe", "an older zentor.exe left behind");
    EXPECT_TRUE(RegisterThroughStub(executable_));
    ExpectSuiteBack();
}

TEST_F(StubDeployment, BackupLeftByAnEarlierRunComesBack) {
    WriteBytes(program_ + L"\\zentor_bak.exe", kSuiteBytes);
    EXPECT_TRUE(RegisterThroughStub(executable_));
    ExpectSuiteBack();
}

TEST_F(StubDeployment, HangingStubIsEndedAndTheSuiteComesBack) {
    WriteBytes(executable_, kSuiteBytes);
    testing_support::SetInstallerMillis(120000);
    CPackageModule hanging(L"packages_hanging.dll");
    EXPECT_TRUE(RegisterThroughStub(executable_, hanging.Get(), 3000));
    testing_support::InstallerTrace trace = testing_support::ReadInstallerTrace();
    EXPECT_EQ(1u, trace.start_count);
    EXPECT_EQ(0u, trace.end_count);
    // The program path is quoted: it may hold blanks.
    EXPECT_EQ(0u, trace.command_line.find(L"\"" + executable_ + L"\" /regserver")) << trace.command_line;
    ExpectSuiteBack();
}

TEST_F(StubDeployment, PackageThatDoesNotUnpackLeavesNothingBehind) {
    WriteBytes(executable_, kSuiteBytes);
    CPackageModule broken(L"packages_broken.dll");
    EXPECT_FALSE(RegisterThroughStub(executable_, broken.Get()));
    EXPECT_EQ(L"", UserServerValue());
    ExpectSuiteBack();
}

TEST_F(StubDeployment, MissingPackagePutsTheSuiteBack) {
    WriteBytes(executable_, kSuiteBytes);
    EXPECT_FALSE(RegisterThroughStub(executable_, ::GetModuleHandleW(L"kernel32.dll")));
    ExpectSuiteBack();
}

}  // namespace
