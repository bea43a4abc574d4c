// The list documents on the system's XML engine: creation, load and save,
// the digest query, and use from a thread that never set up COM.
#include <gtest/gtest.h>

#include <thread>
#include "framework/com.h"
#include "framework/text.h"
#include "tests/win/support/scratch.h"
#include "updater/lists/list_document.h"

using testing_support::CScratchFolder;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

const std::wstring kDigestA = L"900150983CD24FB0D6963F7D28E17F72";
const std::wstring kDigestB = L"D41D8CD98F00B204E9800998ECF8427E";

std::string ServerList() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<FileList>\r\n"
           "  <File Path=\"program\\first.dll\" MD5=\"900150983CD24FB0D6963F7D28E17F72\" Length=\"3\"/>\r\n"
           "  <File Path=\"program\\second.dll\" MD5=\"D41D8CD98F00B204E9800998ECF8427E\" Length=\"0\"/>\r\n"
           "  <File Path=\"data\\again.dll\" MD5=\"900150983CD24FB0D6963F7D28E17F72\" Length=\"3\"/>\r\n"
           "  <File path=\"lower\\case.dll\" md5=\"D41D8CD98F00B204E9800998ECF8427E\"/>\r\n"
           "</FileList>\r\n";
}

std::wstring PathOf(IXMLDOMNode* node) {
    std::wstring path;
    auto element = AsElement(node);
    if (element) GetStringAttribute(element.Get(), L"Path", path);
    return path;
}

class ListDocuments : public ::testing::Test {
protected:
    fw::CComApartment apartment{COINIT_APARTMENTTHREADED};
    CScratchFolder scratch;
};

TEST_F(ListDocuments, LoadReportsMissingAndMalformedFilesAsFalse) {
    auto doc = CreateListDocument();
    ASSERT_TRUE(doc);
    EXPECT_FALSE(LoadListDocument(doc.Get(), scratch / L"missing.xml"));
    WriteBytes(scratch / L"broken.xml", "<FileList><File Path=\"a\" MD5=\"b\"></FileList>");
    EXPECT_FALSE(LoadListDocument(doc.Get(), scratch / L"broken.xml"));
    WriteBytes(scratch / L"good.xml", ServerList());
    ASSERT_TRUE(LoadListDocument(doc.Get(), scratch / L"good.xml"));
    // Names are case-sensitive: the lower-case File attributes are not found.
    auto nodes = FileElements(doc.Get());
    ASSERT_EQ(NodeCount(nodes.Get()), 4);
    EXPECT_FALSE(NodeAt(nodes.Get(), 4));
    auto last = AsElement(NodeAt(nodes.Get(), 3).Get());
    std::wstring value;
    EXPECT_FALSE(GetStringAttribute(last.Get(), L"Path", value));
    EXPECT_FALSE(GetStringAttribute(last.Get(), L"MD5", value));
}

TEST_F(ListDocuments, DigestQueryFindsTheFirstEntryInDocumentOrder) {
    EXPECT_EQ(DigestQuery(kDigestA), L"//File[@MD5=\"900150983CD24FB0D6963F7D28E17F72\"]");
    auto doc = CreateListDocument();
    WriteBytes(scratch / L"list.xml", ServerList());
    ASSERT_TRUE(LoadListDocument(doc.Get(), scratch / L"list.xml"));
    EXPECT_EQ(PathOf(SelectFirstNode(doc.Get(), DigestQuery(kDigestA)).Get()), L"program\\first.dll");
    EXPECT_EQ(PathOf(SelectFirstNode(doc.Get(), DigestQuery(kDigestB)).Get()), L"program\\second.dll");
    // Exact comparison: a lower-case digest selects nothing.
    std::wstring lower = L"900150983cd24fb0d6963f7d28e17f72";
    EXPECT_FALSE(SelectFirstNode(doc.Get(), DigestQuery(lower)));
}

TEST_F(ListDocuments, ClientListLayoutSurvivesSaveAndLoad) {
    auto doc = CreateListDocument();
    auto root = CreateListElement(doc.Get(), L"FileList_KESTRIX");
    AppendListChild(doc.Get(), root.Get());
    const std::wstring paths[] = {L"c:\\suite\\program\\a.dll", L"c:\\suite\\文档\\说明.txt"};
    for (const auto& path : paths) {
        auto file = CreateListElement(doc.Get(), L"File");
        SetStringAttribute(file.Get(), L"Path", path);
        SetStringAttribute(file.Get(), L"MD5", kDigestA);
        AppendListChild(root.Get(), file.Get());
    }
    SaveListDocument(doc.Get(), scratch / L"client.xml");

    std::string saved = ReadBytes(scratch / L"client.xml");
    EXPECT_NE(saved.find("<FileList_KESTRIX><File Path=\"c:\\suite\\program\\a.dll\" "
                         "MD5=\"900150983CD24FB0D6963F7D28E17F72\"/>"),
              std::string::npos)
        << saved;
    // Default serialisation is UTF-8.
    EXPECT_NE(saved.find("\xE8\xAF\xB4\xE6\x98\x8E.txt"), std::string::npos) << saved;

    auto again = CreateListDocument();
    ASSERT_TRUE(LoadListDocument(again.Get(), scratch / L"client.xml"));
    auto nodes = FileElements(again.Get());
    ASSERT_EQ(NodeCount(nodes.Get()), 2);
    EXPECT_EQ(PathOf(NodeAt(nodes.Get(), 1).Get()), paths[1]);
}

TEST_F(ListDocuments, RemovingAnElementBelowAnIntermediateOneRaises) {
    auto doc = CreateListDocument();
    WriteBytes(scratch / L"nested.xml", "<Root><Group><File Path=\"a\" MD5=\"b\"/></Group></Root>");
    ASSERT_TRUE(LoadListDocument(doc.Get(), scratch / L"nested.xml"));
    auto nodes = FileElements(doc.Get());
    ASSERT_EQ(NodeCount(nodes.Get()), 1);
    auto root = RootElement(doc.Get());
    EXPECT_THROW(RemoveListChild(root.Get(), NodeAt(nodes.Get(), 0).Get()), fw::CComError);
}

// A list comes from the server. One with a document type declaration is no
// list (the publishing tool never makes one): its entities could pull in a
// local file or another address, or expand a few bytes into gigabytes, so
// it is not loaded and what it would name is never read.
TEST_F(ListDocuments, ListsWithADocumentTypeAreNotLoaded) {
    WriteBytes(scratch / L"secret.txt", "do-not-leak");
    std::string secret_url = fw::Utf8FromWide(L"file:///" + scratch / L"secret.txt");
    for (char& c : secret_url)
        if (c == '\\') c = '/';
    const std::string entry = "<File Path=\"&e;\" MD5=\"900150983CD24FB0D6963F7D28E17F72\" Length=\"3\"/>";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"internal entity", "<!DOCTYPE FileList [<!ENTITY e \"program\\a.dll\">]><FileList>" + entry + "</FileList>"},
        {"external entity naming a local file",
         "<!DOCTYPE FileList [<!ENTITY e SYSTEM \"" + secret_url + "\">]><FileList>" + entry + "</FileList>"},
        {"external document type",
         "<!DOCTYPE FileList SYSTEM \"" + secret_url + "\"><FileList><File Path=\"a\" MD5=\"b\"/></FileList>"},
        {"nested entities",
         "<!DOCTYPE FileList [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY e \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><FileList>" + entry + "</FileList>"},
    };
    for (const auto& c : cases) {
        auto doc = CreateListDocument();
        WriteBytes(scratch / L"list.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + c.text);
        EXPECT_FALSE(LoadListDocument(doc.Get(), scratch / L"list.xml")) << c.name;
        // Whatever the engine kept of it, no entry reads the secret.
        auto nodes = FileElements(doc.Get());
        for (long i = 0; nodes && i < NodeCount(nodes.Get()); ++i)
            EXPECT_EQ(PathOf(NodeAt(nodes.Get(), i).Get()).find(L"do-not-leak"), std::wstring::npos) << c.name;
    }
    // The same list without the declaration loads.
    auto doc = CreateListDocument();
    WriteBytes(scratch / L"list.xml", ServerList());
    EXPECT_TRUE(LoadListDocument(doc.Get(), scratch / L"list.xml"));
}

// The documents are made on the dialog's thread and used from worker threads
// that never initialise COM; both apartment kinds of the creator must serve.
class ListDocumentThreads : public ::testing::TestWithParam<DWORD> {};

TEST_P(ListDocumentThreads, DocumentCreatedHereWorksOnAThreadWithoutCom) {
    fw::CComApartment apartment(GetParam());
    ASSERT_TRUE(SUCCEEDED(apartment.Result()));
    CScratchFolder scratch;
    WriteBytes(scratch / L"list.xml", ServerList());
    auto doc = CreateListDocument();
    auto client = CreateListDocument();

    long count = -1;
    std::wstring found, failure;
    bool loaded = false, saved_loads = false;
    std::thread worker([&] {
        try {
            loaded = LoadListDocument(doc.Get(), scratch / L"list.xml");
            auto nodes = FileElements(doc.Get());
            count = NodeCount(nodes.Get());
            found = PathOf(SelectFirstNode(doc.Get(), DigestQuery(kDigestB)).Get());
            RemoveListChild(RootElement(doc.Get()).Get(), NodeAt(nodes.Get(), 0).Get());
            SaveListDocument(doc.Get(), scratch / L"pruned.xml");

            auto root = CreateListElement(client.Get(), L"FileList_KESTRIX");
            AppendListChild(client.Get(), root.Get());
            SaveListDocument(client.Get(), scratch / L"client.xml");
            saved_loads = LoadListDocument(client.Get(), scratch / L"pruned.xml");
        } catch (const fw::CComError&) {
            failure = L"engine error";
        }
    });
    worker.join();
    EXPECT_EQ(failure, L"");
    EXPECT_TRUE(loaded);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(found, L"program\\second.dll");
    EXPECT_TRUE(saved_loads);
    EXPECT_EQ(NodeCount(FileElements(client.Get()).Get()), 3);
    EXPECT_EQ(ReadBytes(scratch / L"client.xml").find("<FileList_KESTRIX/>"), 0u);
}

INSTANTIATE_TEST_SUITE_P(CreatorApartment, ListDocumentThreads,
                         ::testing::Values(COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED),
                         [](const auto& info) {
                             return std::string(info.param == COINIT_MULTITHREADED ? "Multithreaded" : "SingleThreaded");
                         });

}  // namespace
