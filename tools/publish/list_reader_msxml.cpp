// The lists through MSXML, for the Windows builds: the updater's own list
// code creates and loads the document, as on the desktops.
#ifdef _WIN32
#include <windows.h>
#include <msxml2.h>

#include "framework/com.h"
#include "tools/publish/list_reader.h"
#include "tools/publish/utf8_text.h"
#include "updater/lists/list_document.h"

namespace publish {

namespace {

std::optional<std::wstring> Attribute(IXMLDOMElement* element, const wchar_t* name) {
    std::wstring value;
    if (!GetStringAttribute(element, name, value)) return std::nullopt;
    return value;
}

// The root element is the element whose parent is the document itself.
// (Node objects need not keep their COM identity, so they are not compared.)
bool IsRootElement(IXMLDOMNode* node) {
    fw::CComRef<IXMLDOMNode> parent;
    DOMNodeType type = NODE_INVALID;
    return node && SUCCEEDED(node->get_parentNode(parent.Put())) && parent &&
           SUCCEEDED(parent->get_nodeType(&type)) && type == NODE_DOCUMENT;
}

}  // namespace

bool ReadListFile(const std::filesystem::path& file, std::vector<CListFile>& files, std::wstring& error) {
    fw::CComApartment apartment;
    fw::CComRef<IXMLDOMDocument> document = CreateListDocument();
    const bool loaded = LoadListDocument(document.Get(), file.wstring());
    if (HasDocumentType(document.Get())) {
        error = L"a document type declaration; lists have none, and desktops would expand its entities";
        return false;
    }
    if (!loaded) {
        fw::CComRef<IXMLDOMParseError> failure;
        long line = 0, column = 0;
        fw::CBstr reason;
        if (SUCCEEDED(document->get_parseError(failure.Put())) && failure) {
            failure->get_line(&line);
            failure->get_linepos(&column);
            failure->get_reason(reason.Put());
        }
        std::wstring what = reason.Str();
        for (wchar_t& c : what)
            if (c == L'\r' || c == L'\n') c = L' ';
        what = TrimBlanks(what);
        error = L"not well-formed XML: line " + std::to_wstring(line) + L", column " + std::to_wstring(column) + L": " +
                (what.empty() ? L"the engine does not load it" : what);
        return false;
    }
    fw::CComRef<IXMLDOMNodeList> nodes = FileElements(document.Get());
    const long count = NodeCount(nodes.Get());
    for (long index = 0; index < count; ++index) {
        fw::CComRef<IXMLDOMNode> node = NodeAt(nodes.Get(), index);
        fw::CComRef<IXMLDOMElement> element = node ? AsElement(node.Get()) : fw::CComRef<IXMLDOMElement>();
        if (!element) continue;
        CListFile entry;
        entry.where = L"File element " + std::to_wstring(index + 1);
        fw::CComRef<IXMLDOMNode> parent;
        fw::ThrowIfFailed(node->get_parentNode(parent.Put()));
        entry.below_root = IsRootElement(parent.Get());
        entry.path = Attribute(element.Get(), L"Path");
        entry.md5 = Attribute(element.Get(), L"MD5");
        entry.length = Attribute(element.Get(), L"Length");
        entry.sha256 = Attribute(element.Get(), L"SHA256");
        files.push_back(std::move(entry));
    }
    return true;
}

}  // namespace publish
#endif
