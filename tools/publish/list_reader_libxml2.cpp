// The lists through libxml2, for the native build.
#ifndef _WIN32
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fstream>
#include <iterator>

#include "tools/publish/io_error.h"
#include "tools/publish/list_reader.h"
#include "tools/publish/utf8_text.h"

namespace publish {

namespace {

class CParser {
public:
    CParser() : context_(xmlNewParserCtxt()) {
        if (!context_) throw std::bad_alloc();
    }
    CParser(const CParser&) = delete;
    CParser& operator=(const CParser&) = delete;
    ~CParser() { xmlFreeParserCtxt(context_); }
    xmlParserCtxtPtr Get() const { return context_; }

private:
    xmlParserCtxtPtr context_;
};

class CDocument {
public:
    explicit CDocument(xmlDocPtr document) : document_(document) {}
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;
    ~CDocument() {
        if (document_) xmlFreeDoc(document_);
    }
    xmlDocPtr Get() const { return document_; }

private:
    xmlDocPtr document_;
};

struct CDoctype {
    bool seen = false;
    int line = 0;
};

// Stops the parser at a document type declaration, before any of it is used.
void OnDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    const auto parser = static_cast<xmlParserCtxtPtr>(context);
    auto* doctype = static_cast<CDoctype*>(parser->_private);
    doctype->seen = true;
    doctype->line = parser->input ? parser->input->line : 0;
    xmlStopParser(parser);
}

std::wstring Text(const xmlChar* text) { return WideFromUtf8(reinterpret_cast<const char*>(text)); }

std::optional<std::wstring> Attribute(xmlNodePtr element, const char* name) {
    xmlChar* value = xmlGetNoNsProp(element, reinterpret_cast<const xmlChar*>(name));
    if (!value) return std::nullopt;
    std::wstring text = Text(value);
    xmlFree(value);
    return text;
}

// The qualified name is "File", as the updater's getElementsByTagName asks.
bool IsFileElement(xmlNodePtr node) {
    return node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>("File")) &&
           (!node->ns || !node->ns->prefix);
}

}  // namespace

bool ReadListFile(const std::filesystem::path& file, std::vector<CListFile>& files, std::wstring& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw CIoError(file, "cannot be read");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw CIoError(file, "read failed");
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        error = L"larger than any list can be";
        return false;
    }

    CParser parser;
    CDoctype doctype;
    parser.Get()->_private = &doctype;
    parser.Get()->sax->internalSubset = OnDoctype;
    // Without XML_PARSE_HUGE libxml2 keeps its limits on depth and sizes;
    // without XML_PARSE_NOENT and XML_PARSE_DTDLOAD nothing external is read.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;
    CDocument document(xmlCtxtReadMemory(parser.Get(), bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                         nullptr, options));
    if (doctype.seen) {
        error = L"line " + std::to_wstring(doctype.line) +
                L": a document type declaration; lists have none, and desktops would expand its entities";
        return false;
    }
    if (!document.Get() || !parser.Get()->wellFormed) {
        const xmlError* failure = xmlCtxtGetLastError(parser.Get());
        std::wstring what = failure && failure->message ? WideFromUtf8(failure->message) : L"unreadable";
        // libxml2 breaks some messages over lines; a problem is one line.
        for (wchar_t& c : what)
            if (c == L'\n') c = L' ';
        what = TrimBlanks(what);
        error = L"not well-formed XML: ";
        if (failure) error += L"line " + std::to_wstring(failure->line) + L", column " + std::to_wstring(failure->int2) + L": ";
        error += what;
        return false;
    }

    // Document order without recursion: down to the first child, else on to
    // the next sibling of the nearest ancestor that has one.
    const xmlNodePtr root = xmlDocGetRootElement(document.Get());
    for (xmlNodePtr node = root; node;) {
        if (IsFileElement(node)) {
            CListFile entry;
            entry.where = L"line " + std::to_wstring(xmlGetLineNo(node));
            entry.below_root = node->parent == root;
            entry.path = Attribute(node, "Path");
            entry.md5 = Attribute(node, "MD5");
            entry.length = Attribute(node, "Length");
            entry.sha256 = Attribute(node, "SHA256");
            files.push_back(std::move(entry));
        }
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        while (node != root && !node->next) node = node->parent;
        node = node == root ? nullptr : node->next;
    }
    return true;
}

}  // namespace publish
#endif
