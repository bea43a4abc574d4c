// The scan of an installed suite and the pruning of the server list, case by
// case over small installations and lists: what stays to be downloaded, what
// the client list names, and which failures end the whole operation.
#include <gtest/gtest.h>

#include <windows.h>
#include <algorithm>
#include <string>
#include <vector>
#include "core/md5.h"
#include "core/paths.h"
#include "framework/com.h"
#include "framework/file.h"
#include "framework/handle.h"
#include "framework/text.h"
#include "tests/win/support/scratch.h"
#include "updater/app/update_checker.h"
#include "updater/lists/list_document.h"
#include "updater/system/suite_location.h"

using testing_support::CScratchFolder;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

std::wstring Md5(const std::string& content) { return core::DigestText(core::Md5Of(content.data(), content.size())); }

std::wstring Lower(std::wstring text) { return core::LowerAscii(std::move(text)); }

std::string Utf8(const std::wstring& text) { return fw::Utf8FromWide(text); }

const std::string kExecutableContent = "stand-in executable";

const std::wstring kServerKey = std::wstring(L"CLSID\\") + kSuiteClassId + L"\\LocalServer32";

void WriteServerValue(REGSAM view, const std::wstring& executable) {
    const std::wstring value = L"\"" + executable + L"\" -nodefault";
    fw::CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, kServerKey.c_str(), KEY_WRITE | view), ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExW(key.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// The suite's class registration in the one view the scan must read: the
// 32-bit view, where the shipped 32-bit updater finds it on 64-bit Windows.
// The 64-bit view names a suite that is not installed, so a scan that reads
// that view finds nothing to scan.
void RegisterSuite(const std::wstring& executable) {
    WriteServerValue(KEY_WOW64_32KEY, executable);
    WriteServerValue(KEY_WOW64_64KEY, core::CutAtLastBackslash(executable) + L"\\missing\\zentor.exe");
}

void UnregisterSuite() {
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        fw::CRegKey classes;
        if (classes.Open(HKEY_CLASSES_ROOT, L"CLSID", KEY_ALL_ACCESS | view) == ERROR_SUCCESS)
            ::RegDeleteTreeW(classes.Get(), kSuiteClassId);
    }
}

struct Installed {
    std::wstring path;  // below the suite root
    std::string content;
};

struct ServerEntry {
    std::wstring path;
    std::wstring md5;
};

enum class Raises { kNothing, kEngineError, kFileError };

struct CompareCase {
    const char* name;
    std::vector<Installed> installed;  // besides program\zentor.exe
    std::vector<ServerEntry> server;   // direct children of the root
    std::string server_bytes;          // when set, the server list instead of `server`
    std::string client_bytes;          // when set, the client list instead of a scan
    int result;                        // 0 or -1: the server list file must be untouched
    std::vector<std::wstring> remaining;
    Raises raises;
    // When set, every Path of the client list; "~" stands for the lower-cased
    // suite root.
    std::vector<std::wstring> client_paths;
    bool lock_first = false;  // the first installed file is held without read sharing
};

// A client list of exactly `size` bytes naming one file with the content "alpha".
std::string ClientListOfSize(size_t size) {
    std::string head = "<FileList_KESTRIX><File Path=\"c:\\suite\\program\\a.dll\" MD5=\"" + Utf8(Md5("alpha")) + "\"/><!--";
    std::string tail = "--></FileList_KESTRIX>";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

std::vector<CompareCase> Cases() {
    const std::wstring alpha = Md5("alpha"), beta = Md5("beta"), gamma = Md5("gamma"), kept = Md5("kept");
    const std::wstring exe = L"~\\program\\zentor.exe";
    return {
        {"ContentUnderAnotherNameOrFolderIsRemoved",
         {{L"program\\a.dll", "alpha"}, {L"data\\docs\\b.txt", "beta"}},
         {{L"lib\\other.dll", alpha}, {L"b.txt", beta}, {L"new\\c.dll", gamma}}, "", "",
         1, {L"new\\c.dll"}, Raises::kNothing, {exe, L"~\\program\\a.dll", L"~\\data\\docs\\b.txt"}},
        {"TessalyMatchingAnotherNameStays",
         {{L"program\\browser.dll", "tess1"}},
         {{L"program\\tessaly.dll", Md5("tess1")}}, "", "",
         1, {L"program\\tessaly.dll"}, Raises::kNothing, {}},
        {"TessalyInstalledUnderItsNameIsRemoved",
         {{L"program\\Tessaly.dll", "tess2"}},
         {{L"bin\\TESSALY.DLL", Md5("tess2")}, {L"keep.dll", kept}}, "", "",
         1, {L"keep.dll"}, Raises::kNothing, {}},
        {"OnlyTheFirstClientEntryOfADigestCountsForTessaly",
         {},
         {{L"program\\tessaly.dll", alpha}, {L"keep.dll", kept}}, "",
         "<FileList_KESTRIX><File Path=\"c:\\s\\copy\\other.dll\" MD5=\"" + Utf8(alpha) +
             "\"/><File Path=\"c:\\s\\program\\tessaly.dll\" MD5=\"" + Utf8(alpha) + "\"/></FileList_KESTRIX>",
         1, {L"program\\tessaly.dll", L"keep.dll"}, Raises::kNothing, {}},
        {"LowerCaseDigestNeverMatches",
         {{L"program\\a.dll", "alpha"}},
         {{L"program\\a.dll", Lower(alpha)}}, "", "",
         1, {L"program\\a.dll"}, Raises::kNothing, {}},
        {"Med3TempInAnyCaseIsNeitherListedNorMatched",
         {{L"MED3_Temp\\x.bin", "temp1"}, {L"cache\\old_Med3_tempfiles\\y.bin", "temp2"}, {L"program\\med3_TEMP.dat", "temp3"}},
         {{L"x.bin", Md5("temp1")}, {L"y.bin", Md5("temp2")}, {L"med3_temp.dat", Md5("temp3")}}, "", "",
         1, {L"x.bin", L"y.bin", L"med3_temp.dat"}, Raises::kNothing, {exe}},
        {"EveryEntryRemovedLeavesTheListFileUntouched",
         {{L"program\\a.dll", "alpha"}},
         {{L"program\\a.dll", alpha}, {L"program\\zentor.exe", Md5(kExecutableContent)}}, "", "",
         0, {}, Raises::kNothing, {}},
        {"ServerListNotWellFormed",
         {{L"program\\a.dll", "alpha"}},
         {}, "<FileList><File Path=\"new.dll\" MD5=\"" + Utf8(gamma) + "\"></FileList>", "",
         -1, {}, Raises::kNothing, {}},
        {"ErrorPageInPlaceOfTheServerList",
         {{L"program\\a.dll", "alpha"}},
         {}, "<html><head><title>502 Bad Gateway</title></head><body><h1>502</h1></body></html>", "",
         -1, {}, Raises::kNothing, {}},
        // Each would be found inside the client list's text: an empty MD5
        // anywhere, "0" and "A" in any digest, a part of a real digest.
        {"EntryWhoseDigestIsNoDigestStays",
         {{L"program\\a.dll", "alpha"}},
         {{L"program\\a.dll", L""}, {L"b.dll", L"0"}, {L"c.dll", L"A"}, {L"d.dll", alpha.substr(0, 31)},
          {L"e.dll", alpha + L"0"}, {L"f.dll", alpha}},
         "", "",
         1, {L"program\\a.dll", L"b.dll", L"c.dll", L"d.dll", L"e.dll"}, Raises::kNothing, {}},
        {"EntryWithoutDigestStays",
         {{L"program\\a.dll", "alpha"}},
         {}, "<FileList><File Path=\"program\\a.dll\"/><File Path=\"b.dll\" MD5=\"" + Utf8(alpha) + "\"/></FileList>", "",
         1, {L"program\\a.dll"}, Raises::kNothing, {}},
        {"NestedEntriesAreEnumerated",
         {{L"program\\a.dll", "alpha"}},
         {}, "<FileList><Group><File Path=\"new.dll\" MD5=\"" + Utf8(gamma) + "\"/></Group><File Path=\"a.dll\" MD5=\"" +
                 Utf8(alpha) + "\"/></FileList>", "",
         1, {L"new.dll"}, Raises::kNothing, {}},
        {"RemovingANestedEntryRaises",
         {{L"program\\a.dll", "alpha"}},
         {}, "<FileList><Group><File Path=\"a.dll\" MD5=\"" + Utf8(alpha) + "\"/></Group></FileList>", "",
         0, {}, Raises::kEngineError, {}},
        {"NestedTessalyFailureIsAbsorbed",
         {{L"program\\tessaly.dll", "tess2"}},
         {}, "<FileList><Group><File Path=\"tessaly.dll\" MD5=\"" + Utf8(Md5("tess2")) + "\"/></Group></FileList>", "",
         1, {L"tessaly.dll"}, Raises::kNothing, {}},
        // A large installation (several thousand files) is compared like any other.
        {"ClientListOfALargeInstallationIsCompared",
         {},
         {{L"a.dll", alpha}, {L"keep.dll", kept}}, "", ClientListOfSize(2 * 1024 * 1024),
         1, {L"keep.dll"}, Raises::kNothing, {}},
        {"ClientListThatDoesNotLoadProvesNothing",
         {},
         {{L"a.dll", alpha}, {L"keep.dll", kept}}, "", "<FileList_KESTRIX><File Path=\"a\" MD5=\"" + Utf8(alpha) + "\">",
         -1, {}, Raises::kNothing, {}},
        {"LockedFileFailsTheScan",
         {{L"program\\locked.dll", "locked"}, {L"program\\a.dll", "alpha"}},
         {{L"keep.dll", kept}}, "", "",
         0, {}, Raises::kFileError, {}, true},
        {"SubFolderNamedBrivantaIsScannedAndListedRelative",
         {{L"Brivanta\\sub\\x.dll", "bx"}, {L"program\\a.dll", "alpha"}},
         {{L"x.dll", Md5("bx")}, {L"new.dll", gamma}}, "", "",
         1, {L"new.dll"}, Raises::kNothing, {exe, L"~\\program\\a.dll", L"Brivanta\\sub\\x.dll"}},
        {"FileNameEndingWithADotIsSkipped",
         {{L"program\\odd.", "dotted"}},
         {{L"odd", Md5("dotted")}}, "", "",
         1, {L"odd"}, Raises::kNothing, {exe}},
    };
}

std::string ServerXml(const std::vector<ServerEntry>& entries) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<FileList_All>\r\n";
    for (const auto& e : entries) xml += "  <File Path=\"" + Utf8(e.path) + "\" MD5=\"" + Utf8(e.md5) + "\" Length=\"1\"/>\r\n";
    return xml + "</FileList_All>\r\n";
}

std::vector<std::wstring> PathsIn(const std::wstring& list_file) {
    auto doc = CreateListDocument();
    std::vector<std::wstring> paths;
    if (!LoadListDocument(doc.Get(), list_file)) return {L"(not loadable)"};
    auto nodes = FileElements(doc.Get());
    for (long i = 0, n = NodeCount(nodes.Get()); i < n; ++i) {
        std::wstring path;
        GetStringAttribute(AsElement(NodeAt(nodes.Get(), i).Get()).Get(), L"Path", path);
        paths.push_back(path);
    }
    return paths;
}

// Creates the file, through the long-path form so that a name ending with a
// dot keeps it.
void Install(const std::wstring& path, const std::string& content) {
    size_t pos = 0;
    while ((pos = path.find(L'\\', pos + 1)) != std::wstring::npos) ::CreateDirectoryW(path.substr(0, pos).c_str(), nullptr);
    WriteBytes(L"\\\\?\\" + path, content);
}

class CompareListsTable : public ::testing::TestWithParam<CompareCase> {
protected:
    fw::CComApartment apartment{COINIT_APARTMENTTHREADED};
    CScratchFolder scratch;
};

TEST_P(CompareListsTable, Case) {
    const CompareCase& c = GetParam();
    const std::wstring root = scratch / L"Suite";
    Install(root + L"\\program\\zentor.exe", kExecutableContent);
    for (const auto& file : c.installed) Install(root + L"\\" + file.path, file.content);
    RegisterSuite(root + L"\\program\\zentor.exe");

    const std::wstring server_list = scratch / L"file_list.xml";
    const std::string server_bytes = c.server_bytes.empty() ? ServerXml(c.server) : c.server_bytes;
    WriteBytes(server_list, server_bytes);

    CUpdateChecker checker;
    checker.server_list_doc = CreateListDocument();
    checker.client_list_doc = CreateListDocument();

    std::wstring client_list;
    if (!c.client_bytes.empty()) {
        client_list = scratch / L"client.xml";
        WriteBytes(client_list, c.client_bytes);
    } else {
        fw::CHandle lock;
        if (c.lock_first) {
            const std::wstring locked = root + L"\\" + c.installed.front().path;
            lock.Reset(::CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(lock.IsValid());
        }
        if (c.raises == Raises::kFileError) {
            EXPECT_THROW(checker.BuildClientList(), fw::CFileError);
            return;
        }
        client_list = checker.BuildClientList();
        ASSERT_FALSE(client_list.empty());
        EXPECT_EQ(checker.files_counter, 0);
    }
    if (!c.client_paths.empty()) {
        std::vector<std::wstring> expected;
        for (const auto& p : c.client_paths) expected.push_back(p[0] == L'~' ? Lower(root) + p.substr(1) : p);
        std::vector<std::wstring> listed = PathsIn(client_list);
        std::sort(expected.begin(), expected.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, expected);
    }

    if (c.raises == Raises::kEngineError) {
        EXPECT_THROW(checker.CompareLists(server_list, client_list), fw::CComError);
        return;
    }
    EXPECT_EQ(checker.CompareLists(server_list, client_list), c.result);
    if (c.result != 1)
        EXPECT_EQ(ReadBytes(server_list), server_bytes);
    else
        EXPECT_EQ(PathsIn(server_list), c.remaining);
    ::DeleteFileW(client_list.c_str());
}

INSTANTIATE_TEST_SUITE_P(Lists, CompareListsTable, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BuildClientList, WithoutARegisteredSuiteWritesNothing) {
    fw::CComApartment apartment(COINIT_APARTMENTTHREADED);
    UnregisterSuite();
    CScratchFolder scratch;
    CUpdateChecker checker;
    checker.server_list_doc = CreateListDocument();
    checker.client_list_doc = CreateListDocument();
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring client_list = std::wstring(temp) + L"\\FileListClient_All.xml";
    ::DeleteFileW(client_list.c_str());
    EXPECT_EQ(checker.BuildClientList(), L"");
    EXPECT_FALSE(fw::FileExists(client_list));
    // The caller then compares against no client list at all.
    const std::string server_bytes = ServerXml({{L"a.dll", Md5("alpha")}});
    WriteBytes(scratch / L"file_list.xml", server_bytes);
    EXPECT_EQ(checker.CompareLists(scratch / L"file_list.xml", L""), -1);
    EXPECT_EQ(ReadBytes(scratch / L"file_list.xml"), server_bytes);
}

// The client list is held in memory whole: past its bound it is not
// compared, and nothing is taken as installed.
TEST(CompareLists, ClientListPastItsBoundProvesNothing) {
    fw::CComApartment apartment(COINIT_APARTMENTTHREADED);
    CScratchFolder scratch;
    CUpdateChecker checker;
    checker.server_list_doc = CreateListDocument();
    checker.client_list_doc = CreateListDocument();
    const std::string server_bytes = ServerXml({{L"a.dll", Md5("alpha")}});
    WriteBytes(scratch / L"file_list.xml", server_bytes);
    WriteBytes(scratch / L"client.xml", ClientListOfSize(64 * 1024 * 1024));
    EXPECT_EQ(checker.CompareLists(scratch / L"file_list.xml", scratch / L"client.xml"), -1);
    EXPECT_EQ(ReadBytes(scratch / L"file_list.xml"), server_bytes);
}

}  // namespace
