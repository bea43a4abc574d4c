// The stand-in suite that later tests install: its automation server answers
// under Wine, its control libraries register through regsvr32 and carry the
// versions they are named for, and the updater finds it where it is put.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>
#include <string>
#include <vector>
#include "framework/com.h"
#include "framework/handle.h"
#include "framework/text.h"
#include "tests/win/support/scratch.h"
#include "tests/win/support/standin_suite.h"
#include "updater/system/suite_location.h"

using testing_support::CScratchFolder;

namespace {

const CLSID kSuiteClass = {0xF85C1278, 0xE473, 0x4da2, {0x88, 0xDF, 0x3C, 0xF2, 0x9A, 0x31, 0xFF, 0xD0}};

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

// The running stand-in server, if there is one (to wait for its end).
fw::CHandle OpenRunningServer() {
    fw::CHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry))
        if (::lstrcmpiW(entry.szExeFile, L"zentor.exe") == 0)
            return fw::CHandle(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, entry.th32ProcessID));
    return fw::CHandle();
}

class StandinSuite : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::ClearStandinMarks();
        testing_support::UnregisterSuiteClass();
    }
    void TearDown() override {
        fw::CHandle server = OpenRunningServer();
        if (server) ::TerminateProcess(server.Get(), 0);
        testing_support::ClearStandinMarks();
        testing_support::UnregisterSuiteClass();
    }

    CScratchFolder scratch_;
};

TEST_F(StandinSuite, InstallsWhereTheUpdaterFindsIt) {
    testing_support::StandinOptions options;
    options.program_folder = L"Program";
    auto suite = testing_support::InstallStandinSuite(scratch_ / L"Brivanta Office", "V:5,0,7,31", options);

    std::wstring found;
    EXPECT_TRUE(FindSuiteExecutable(found));
    EXPECT_EQ(scratch_ / L"Brivanta Office\\Program\\zentor.exe", found);
    EXPECT_EQ("V:5,0,7,31", testing_support::ReadBytes(suite.root + L"\\productinfo.txt"));
    for (const wchar_t* name : {L"zentor.exe", L"zentor.bin", L"swiftboot.exe", L"Tessaly.dll", L"Orbinet.dll",
                                L"Tessaly_X64.dll", L"Orbinet_x64.dll"})
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((suite.program + L"\\" + name).c_str()))
            << testing::PrintToString(name);
}

TEST_F(StandinSuite, AutomationServerAnswersAndEndsWithItsLastObject) {
    auto suite = testing_support::InstallStandinSuite(scratch_ / L"Brivanta", "V:1,0,0,1");
    fw::CComApartment apartment;

    fw::CComRef<IDispatch> automation;
    ASSERT_EQ(S_OK, ::CoCreateInstance(kSuiteClass, nullptr, CLSCTX_ALL, IID_IDispatch,
                                       reinterpret_cast<void**>(automation.Put())));
    UINT count = 1;
    EXPECT_EQ(S_OK, automation->GetTypeInfoCount(&count));  // a call that crosses into the server
    EXPECT_EQ(0u, count);

    auto trace = testing_support::ReadZentorTrace();
    EXPECT_EQ(1u, trace.start_count);
    EXPECT_EQ(1u, trace.served);
    EXPECT_EQ(0, ::lstrcmpiW(suite.executable.c_str(), trace.module_path.c_str())) << fw::Utf8FromWide(trace.module_path);
    EXPECT_TRUE(Contains(trace.command_line, L"-nodefault -nologo")) << fw::Utf8FromWide(trace.command_line);
    EXPECT_TRUE(Contains(trace.command_line, L"-Embedding")) << fw::Utf8FromWide(trace.command_line);

    fw::CHandle server = OpenRunningServer();
    ASSERT_TRUE(server);
    automation.Reset();
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(server.Get(), 10000));
}

TEST_F(StandinSuite, AutomationServerCanBeMadeToFail) {
    struct Case {
        const char* name;
        const wchar_t* switches;
        bool fails_switch;
    };
    const Case cases[] = {
        {"-fail on the registered command line", L" -nodefault -fail", false},
        {"ZentorFails switch in the registry", L" -nodefault -nologo", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ClearStandinMarks();
        testing_support::StandinOptions options;
        options.switches = c.switches;
        testing_support::InstallStandinSuite(scratch_ / L"Brivanta", "V:1,0,0,1", options);
        testing_support::SetZentorFails(c.fails_switch);
        fw::CComApartment apartment;

        fw::CComRef<IDispatch> automation;
        EXPECT_TRUE(FAILED(::CoCreateInstance(kSuiteClass, nullptr, CLSCTX_ALL, IID_IDispatch,
                                              reinterpret_cast<void**>(automation.Put()))));
        auto trace = testing_support::ReadZentorTrace();
        EXPECT_EQ(1u, trace.start_count);
        EXPECT_EQ(0u, trace.served);
    }
}

// The third field of the product version; -1 without a version resource.
int ProductVersionBuild(const std::wstring& path) {
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return -1;
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, data.data()) ||
        !::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info)
        return -1;
    return HIWORD(info->dwProductVersionLS);
}

DWORD RunRegsvr32(const std::wstring& library) {
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    std::wstring command_line = std::wstring(system) + L"\\regsvr32.exe /s \"" + library + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &info))
        return 0xFFFFFFFF;
    fw::CHandle process(info.hProcess), thread(info.hThread);
    DWORD code = 0xFFFFFFFE;
    if (::WaitForSingleObject(process.Get(), 30000) == WAIT_OBJECT_0) ::GetExitCodeProcess(process.Get(), &code);
    return code;
}

TEST_F(StandinSuite, ControlLibrariesCarryTheirVersionsAndRegister) {
    struct Case {
        const wchar_t* fixture;
        const wchar_t* installed_as;
        int build;  // third field of the product version, -1 for none
    };
    const Case cases[] = {
        {L"tessaly-2011.dll", L"Tessaly.dll", 2011},
        {L"tessaly-2012.dll", L"Tessaly.dll", 2012},
        {L"tessaly-unversioned.dll", L"Tessaly.dll", -1},
        {L"Tessaly_X64.dll", L"Tessaly_X64.dll", 2012},
        {L"Orbinet.dll", L"Orbinet.dll", 2012},
        {L"Orbinet_x64.dll", L"Orbinet_x64.dll", 2012},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.fixture)));
        testing_support::ClearStandinMarks();
        const std::wstring library = scratch_ / c.installed_as;
        ASSERT_TRUE(::CopyFileW((testing_support::FixturesFolder() + L"\\" + c.fixture).c_str(), library.c_str(),
                                FALSE));
        EXPECT_EQ(c.build, ProductVersionBuild(library));

        EXPECT_EQ(0u, RunRegsvr32(library));
        EXPECT_EQ(library, testing_support::RegisteredControl(c.installed_as));
        EXPECT_EQ(std::wstring(c.installed_as) + L"|regsvr32.exe;", testing_support::RegistrationLog());
        ::DeleteFileW(library.c_str());
    }
}

}  // namespace
