#include "tests/win/support/standin_suite.h"

#include <shlobj.h>
#include <stdexcept>
#include "core/paths.h"
#include "framework/handle.h"
#include "framework/text.h"
#include "tests/fixtures/standin_marks.h"
#include "tests/win/support/scratch.h"
#include "updater/system/suite_location.h"

namespace testing_support {

namespace {

[[noreturn]] void Fail(const std::wstring& what) { throw std::runtime_error(fw::Utf8FromWide(what)); }

const wchar_t* TessalySource(TessalyVariant variant) {
    switch (variant) {
        case TessalyVariant::kVersion2011: return L"tessaly-2011.dll";
        case TessalyVariant::kVersion2012: return L"tessaly-2012.dll";
        case TessalyVariant::kUnversioned: return L"tessaly-unversioned.dll";
        case TessalyVariant::kNone: break;
    }
    return nullptr;
}

void CopyFixture(const std::wstring& fixture, const std::wstring& target) {
    const std::wstring source = FixturesFolder() + L"\\" + fixture;
    if (!::CopyFileW(source.c_str(), target.c_str(), FALSE)) Fail(L"cannot copy " + source + L" to " + target);
}

DWORD ReadDword(const wchar_t* key, const wchar_t* name) {
    DWORD value = 0, size = sizeof(value);
    if (::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return 0;
    return value;
}

std::wstring ReadText(const wchar_t* key, const wchar_t* name) {
    DWORD size = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::wstring();
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, &text[0], &size) != ERROR_SUCCESS)
        return std::wstring();
    text.resize(text.find(L'\0') == std::wstring::npos ? text.size() : text.find(L'\0'));
    return text;
}

}  // namespace

std::wstring FixturesFolder() {
    wchar_t module[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    return core::CutAtLastBackslash(core::CutAtLastBackslash(module)) + L"\\fixtures";
}

StandinSuite InstallStandinSuite(const std::wstring& root, const std::string& version_text,
                                 const StandinOptions& options) {
    StandinSuite suite;
    suite.root = root;
    suite.program = root + L"\\" + options.program_folder;
    suite.executable = suite.program + L"\\zentor.exe";
    int created = ::SHCreateDirectoryExW(nullptr, suite.program.c_str(), nullptr);
    if (created != ERROR_SUCCESS && created != ERROR_ALREADY_EXISTS) Fail(L"cannot create " + suite.program);

    CopyFixture(L"zentor.exe", suite.executable);
    CopyFixture(L"zentor.bin", suite.program + L"\\zentor.bin");
    CopyFixture(L"zentor.bin", suite.program + L"\\swiftboot.exe");
    // The registration tool of the 32-bit system folder, which the updater
    // starts (RegistrationToolPath): its stand-in registers these 64-bit
    // libraries, where Wine's own 32-bit tool would crash on them.
    wchar_t wow64_folder[MAX_PATH] = {};
    const UINT length = ::GetSystemWow64DirectoryW(wow64_folder, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        CopyFixture(L"regsvr32-wow64.exe", std::wstring(wow64_folder) + L"\\regsvr32.exe");
    if (const wchar_t* tessaly = TessalySource(options.tessaly)) CopyFixture(tessaly, suite.program + L"\\Tessaly.dll");
    if (options.other_controls)
        for (const wchar_t* name : {L"Orbinet.dll", L"Tessaly_X64.dll", L"Orbinet_x64.dll"})
            CopyFixture(name, suite.program + L"\\" + name);
    WriteBytes(root + L"\\productinfo.txt", version_text);
    if (options.register_class) RegisterSuiteClass(L"\"" + suite.executable + L"\"" + options.switches);
    return suite;
}

void RegisterSuiteClass(const std::wstring& command_line, DWORD type, REGSAM view) {
    const std::wstring sub_key = std::wstring(L"CLSID\\") + kSuiteClassId + L"\\LocalServer32";
    fw::CRegKey key;
    // The view is named here rather than asked of the updater's own choice,
    // so that an updater reading another view cannot find it.
    if (key.Create(HKEY_CLASSES_ROOT, sub_key.c_str(), KEY_WRITE | view) != ERROR_SUCCESS)
        Fail(L"cannot create " + sub_key);
    if (::RegSetValueExW(key.Get(), nullptr, 0, type, reinterpret_cast<const BYTE*>(command_line.c_str()),
                         static_cast<DWORD>((command_line.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
        Fail(L"cannot write " + sub_key);
}

std::wstring RegisteredSuiteClass(REGSAM view) {
    const std::wstring sub_key = std::wstring(L"CLSID\\") + kSuiteClassId + L"\\LocalServer32";
    fw::CRegKey key;
    if (key.Open(HKEY_CLASSES_ROOT, sub_key.c_str(), KEY_READ | view) != ERROR_SUCCESS) return std::wstring();
    wchar_t value[1024] = {};
    DWORD size = sizeof(value) - sizeof(wchar_t);
    if (::RegQueryValueExW(key.Get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) !=
        ERROR_SUCCESS)
        return std::wstring();
    return value;
}

void UnregisterSuiteClass() {
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        fw::CRegKey classes;
        if (classes.Open(HKEY_CLASSES_ROOT, L"CLSID", KEY_ALL_ACCESS | view) == ERROR_SUCCESS)
            ::RegDeleteTreeW(classes.Get(), kSuiteClassId);
    }
}

ZentorTrace ReadZentorTrace() {
    ZentorTrace trace;
    trace.start_count = ReadDword(standin::kZentorKey, standin::kStartCount);
    trace.served = ReadDword(standin::kZentorKey, standin::kServed);
    trace.command_line = ReadText(standin::kZentorKey, standin::kCommandLine);
    trace.module_path = ReadText(standin::kZentorKey, standin::kModulePath);
    return trace;
}

void SetZentorFails(bool fails) {
    DWORD value = fails ? 1 : 0;
    if (::RegSetKeyValueW(HKEY_CURRENT_USER, standin::kSwitchesKey, standin::kZentorFails, REG_DWORD, &value,
                          sizeof(value)) != ERROR_SUCCESS)
        Fail(L"cannot set the zentor.exe switch");
}

std::wstring RegisteredControl(const std::wstring& file_name) {
    return ReadText(standin::kRegisteredKey, file_name.c_str());
}

std::wstring RegistrationLog() { return ReadText(standin::kMarksKey, standin::kRegistrationLog); }

void ClearStandinMarks() { ::RegDeleteTreeW(HKEY_CURRENT_USER, standin::kMarksKey); }

}  // namespace testing_support
