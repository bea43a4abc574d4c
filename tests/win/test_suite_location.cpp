// Finding the suite through its class registration, in the registry view
// the shipped 32-bit updater sees on 64-bit Windows.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <string>
#include <vector>
#include "framework/handle.h"
#include "tests/win/support/scratch.h"
#include "tests/win/support/standin_suite.h"
#include "updater/system/registry_view.h"
#include "updater/system/suite_location.h"

using testing_support::CScratchFolder;

namespace {

const std::wstring kServerKey = std::wstring(L"CLSID\\") + kSuiteClassId + L"\\LocalServer32";
const std::wstring kServerKeyByNodeName = L"Wow6432Node\\" + kServerKey;

enum class Where {
    kNowhere,         // no registration at all
    k32BitView,       // the class key, written in the 32-bit view
    kByNodeName,      // "Wow6432Node\CLSID\...", written by that name in the 64-bit view
    k64BitView,       // the class key, written in the 64-bit view only
};

struct Registration {
    Where where = Where::k32BitView;
    DWORD type = REG_SZ;
    std::wstring value;     // as stored
    bool has_value = true;  // false: the key without a default value
};

struct LocationCase {
    std::string name;
    std::vector<Registration> registrations;
    std::vector<std::wstring> files;  // created before the call
    std::wstring expected_path;       // "untouched" when the call must leave it alone
    bool expected_result;
};

void Write(const Registration& r) {
    const std::wstring& sub_key = r.where == Where::kByNodeName ? kServerKeyByNodeName : kServerKey;
    const REGSAM view = r.where == Where::k32BitView ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    fw::CRegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CLASSES_ROOT, sub_key.c_str(), KEY_WRITE | view));
    if (!r.has_value) return;
    std::wstring data = r.value + L'\0';
    if (r.type == REG_MULTI_SZ) data += L'\0';
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExW(key.Get(), nullptr, 0, r.type, reinterpret_cast<const BYTE*>(data.data()),
                                              static_cast<DWORD>(data.size() * sizeof(wchar_t))));
}

void CreateFileAt(const std::wstring& path) {
    size_t folder_end = path.rfind(L'\\');
    if (folder_end != std::wstring::npos && folder_end > 2) {
        std::wstring folder = path.substr(0, folder_end);
        ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    }
    testing_support::WriteBytes(path, "MZ");
}

std::vector<LocationCase> Cases(const std::wstring& root) {
    const std::wstring spaced = root + L"\\Brivanta Office\\program";
    const std::wstring plain = root + L"\\suite\\Program";
    Registration quoted{Where::k32BitView, REG_SZ, L"\"" + spaced + L"\\zentor.exe\" -nodefault -nologo"};

    // A quoted path whose switches fill the value up to exactly 260 characters.
    std::wstring full = L"\"" + plain + L"\\zentor.exe\" -nodefault";
    full += L" -" + std::wstring(260 - full.size() - 2, L'x');
    std::wstring too_long = full + L"x";

    const std::wstring drive_root_exe = L"\\zentor.exe";
    return {
        {"quoted path with switches", {quoted}, {spaced + L"\\zentor.exe"}, spaced + L"\\zentor.exe", true},
        {"unquoted path with switches",
         {{Where::k32BitView, REG_SZ, plain + L"\\zentor.exe -nodefault -nologo"}},
         {plain + L"\\zentor.exe"}, plain + L"\\zentor.exe", true},
        {"unquoted path with spaces in the folder",
         {{Where::k32BitView, REG_SZ, spaced + L"\\zentor.exe -nodefault"}},
         {spaced + L"\\zentor.exe"}, spaced + L"\\zentor.exe", true},
        {"another file name in the same folder",
         {{Where::k32BitView, REG_SZ, L"\"" + plain + L"\\zentor_bak.exe\" -nodefault"}},
         {plain + L"\\zentor.exe"}, plain + L"\\zentor.exe", true},
        {"registered folder without zentor.exe", {quoted}, {spaced + L"\\zentor_bak.exe"},
         spaced + L"\\zentor.exe", false},
        {"no backslash, zentor.exe in the drive root",
         {{Where::k32BitView, REG_SZ, L"zentor.exe -nodefault"}}, {drive_root_exe}, drive_root_exe, true},
        {"no backslash, nothing in the drive root",
         {{Where::k32BitView, REG_SZ, L"\"zentor.exe\""}}, {}, drive_root_exe, false},
        {"expandable string kept as stored",
         {{Where::k32BitView, REG_EXPAND_SZ, L"%PELLWICK_TEST_SUITE%\\program\\zentor.exe -nodefault"}},
         {root + L"\\expanded\\program\\zentor.exe"}, L"%PELLWICK_TEST_SUITE%\\program\\zentor.exe", false},
        {"value of another type counts as empty",
         {{Where::k32BitView, REG_MULTI_SZ, plain + L"\\zentor.exe"}}, {plain + L"\\zentor.exe"}, drive_root_exe,
         false},
        {"key without a value", {{Where::k32BitView, REG_SZ, L"", false}}, {}, drive_root_exe, false},
        {"value of 260 characters", {{Where::k32BitView, REG_SZ, full}}, {plain + L"\\zentor.exe"},
         plain + L"\\zentor.exe", true},
        {"value over 260 characters counts as empty", {{Where::k32BitView, REG_SZ, too_long}},
         {plain + L"\\zentor.exe"}, drive_root_exe, false},
        {"only the 32-bit view, written by its stored name",
         {{Where::kByNodeName, REG_SZ, L"\"" + plain + L"\\zentor.exe\""}}, {plain + L"\\zentor.exe"},
         plain + L"\\zentor.exe", true},
        {"both views: the 32-bit view wins",
         {{Where::k64BitView, REG_SZ, L"\"" + spaced + L"\\zentor.exe\""},
          {Where::k32BitView, REG_SZ, L"\"" + plain + L"\\zentor.exe\""}},
         {plain + L"\\zentor.exe", spaced + L"\\zentor.exe"}, plain + L"\\zentor.exe", true},
        // What the 32-bit updater on 64-bit Windows cannot see.
        {"only the 64-bit view", {{Where::k64BitView, REG_SZ, L"\"" + plain + L"\\zentor.exe\""}},
         {plain + L"\\zentor.exe"}, L"untouched", false},
        {"neither key", {}, {plain + L"\\zentor.exe"}, L"untouched", false},
    };
}

class SuiteLocation : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::UnregisterSuiteClass();
        // "\zentor.exe" then means the root of the scratch folder's drive.
        ::SetCurrentDirectoryW(scratch_.Path().c_str());
        ::SetEnvironmentVariableW(L"PELLWICK_TEST_SUITE", (scratch_ / L"expanded").c_str());
    }
    void TearDown() override { testing_support::UnregisterSuiteClass(); }

    CScratchFolder scratch_;
};

TEST_F(SuiteLocation, FindsTheExecutableFromTheRegistration) {
    for (const LocationCase& c : Cases(scratch_.Path())) {
        SCOPED_TRACE(c.name);
        testing_support::UnregisterSuiteClass();
        for (const Registration& r : c.registrations) Write(r);
        for (const std::wstring& file : c.files) CreateFileAt(file);

        std::wstring path = L"untouched";
        EXPECT_EQ(c.expected_result, FindSuiteExecutable(path));
        EXPECT_EQ(c.expected_path, path);

        for (const std::wstring& file : c.files) ::DeleteFileW(file.c_str());
    }
}

// Both names of the class key reach the one key the 32-bit updater uses,
// and neither reaches a registration of the 64-bit view.
TEST_F(SuiteLocation, BothKeyNamesReachTheViewOfThe32BitProgram) {
    auto read = [](const std::wstring& sub_key) {
        fw::CRegKey key;
        if (key.Open(HKEY_CLASSES_ROOT, sub_key.c_str(), KEY_READ | ClassRegistrationView(sub_key.c_str())) !=
            ERROR_SUCCESS)
            return std::wstring(L"(no key)");
        wchar_t value[300] = {};
        DWORD size = sizeof(value) - sizeof(wchar_t);
        ::RegQueryValueExW(key.Get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
        return std::wstring(value);
    };

    testing_support::RegisterSuiteClass(L"\"C:\\suite\\program\\zentor.exe\" -nodefault");
    EXPECT_EQ(L"\"C:\\suite\\program\\zentor.exe\" -nodefault", read(kServerKey));
    EXPECT_EQ(L"\"C:\\suite\\program\\zentor.exe\" -nodefault", read(kServerKeyByNodeName));

    testing_support::UnregisterSuiteClass();
    Write({Where::k64BitView, REG_SZ, L"\"C:\\suite64\\zentor.exe\""});
    EXPECT_EQ(L"(no key)", read(kServerKey));
    EXPECT_EQ(L"(no key)", read(kServerKeyByNodeName));
}

// Why a path naming Wow6432Node must not be combined with the 32-bit view:
// Wine reads it there as Wow6432Node\Wow6432Node, unlike 64-bit Windows,
// which shows a 32-bit program the stored key itself.
TEST_F(SuiteLocation, WineReadsWow6432NodeInThe32BitViewAsADoubleNode) {
    testing_support::RegisterSuiteClass(L"\"C:\\suite\\program\\zentor.exe\"");
    fw::CRegKey key;
    EXPECT_EQ(ERROR_SUCCESS, key.Open(HKEY_CLASSES_ROOT, kServerKeyByNodeName.c_str(), KEY_READ | KEY_WOW64_64KEY));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              key.Open(HKEY_CLASSES_ROOT, kServerKeyByNodeName.c_str(), KEY_READ | KEY_WOW64_32KEY));
}

}  // namespace
