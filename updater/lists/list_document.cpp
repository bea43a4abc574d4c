#include "updater/lists/list_document.h"

#include <ole2.h>

// {F5078F32-C551-11D3-89B9-0000F81FE221}
const CLSID kClsidDomDocument30 = {0xF5078F32, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}};
// {F6D90F11-9C73-11D3-B32E-00C04F990BB4}
const CLSID kClsidDomDocument = {0xF6D90F11, 0x9C73, 0x11D3, {0xB3, 0x2E, 0x00, 0xC0, 0x4F, 0x99, 0x0B, 0xB4}};

namespace {

// Any server context, then run and ask for the document interface; the
// result of the first failing step is reported.
HRESULT TryCreate(REFCLSID clsid, fw::CComRef<IXMLDOMDocument>& doc) {
    fw::CComRef<IUnknown> unknown;
    HRESULT hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(unknown.Put()));
    if (FAILED(hr)) return hr;
    hr = ::OleRun(unknown.Get());
    if (FAILED(hr)) return hr;
    return unknown->QueryInterface(IID_IXMLDOMDocument, reinterpret_cast<void**>(doc.Put()));
}

// A VARIANT holding a BSTR for the duration of one call.
class CBstrVariant {
public:
    explicit CBstrVariant(const std::wstring& text) : text_(text) {
        ::VariantInit(&value_);
        value_.vt = VT_BSTR;
        value_.bstrVal = text_.Get();
    }
    VARIANT& Get() { return value_; }

private:
    fw::CBstr text_;
    VARIANT value_;
};

// MinGW has no import data for this interface id.
// {2933BF95-7B36-11D2-B20E-00C04F983E60}
const IID kIidDomDocument2 = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

// A load is whole when it returns, and the server's list reaches nothing
// beyond its own bytes: no external entity or document type is fetched (a
// local file or another address), and the engines that know it refuse a
// document type outright. An engine that does not know a setting keeps its
// default; LoadListDocument refuses a document type in any case.
void SettleLoading(IXMLDOMDocument* doc) {
    doc->put_async(VARIANT_FALSE);
    doc->put_validateOnParse(VARIANT_FALSE);
    doc->put_resolveExternals(VARIANT_FALSE);
    fw::CComRef<IXMLDOMDocument2> second = fw::CComRef<IXMLDOMDocument>(doc).Query<IXMLDOMDocument2>(kIidDomDocument2);
    if (!second) return;
    fw::CBstr property(L"ProhibitDTD");
    VARIANT yes;
    ::VariantInit(&yes);
    yes.vt = VT_BOOL;
    yes.boolVal = VARIANT_TRUE;
    second->setProperty(property.Get(), yes);
}

}  // namespace

fw::CComRef<IXMLDOMDocument> CreateListDocument() {
    fw::CComRef<IXMLDOMDocument> doc;
    if (FAILED(TryCreate(kClsidDomDocument30, doc)))
        fw::ThrowIfFailed(TryCreate(kClsidDomDocument, doc), "cannot create an XML document");
    SettleLoading(doc.Get());
    return doc;
}

bool HasDocumentType(IXMLDOMDocument* doc) {
    fw::CComRef<IXMLDOMDocumentType> doctype;
    return SUCCEEDED(doc->get_doctype(doctype.Put())) && doctype;
}

bool LoadListDocument(IXMLDOMDocument* doc, const std::wstring& path) {
    CBstrVariant source(path);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    fw::ThrowIfFailed(doc->load(source.Get(), &loaded), "XML load failed");
    // No list has a document type: one that does is treated as malformed.
    return loaded == VARIANT_TRUE && !HasDocumentType(doc);
}

void SaveListDocument(IXMLDOMDocument* doc, const std::wstring& path) {
    CBstrVariant destination(path);
    fw::ThrowIfFailed(doc->save(destination.Get()), "XML save failed");
}

std::wstring DigestQuery(const std::wstring& digest) { return L"//File[@MD5=\"" + digest + L"\"]"; }

fw::CComRef<IXMLDOMNodeList> FileElements(IXMLDOMDocument* doc) {
    fw::CBstr name(L"File");
    fw::CComRef<IXMLDOMNodeList> nodes;
    fw::ThrowIfFailed(doc->getElementsByTagName(name.Get(), nodes.Put()), "getElementsByTagName failed");
    return nodes;
}

long NodeCount(IXMLDOMNodeList* nodes) {
    long count = 0;
    fw::ThrowIfFailed(nodes->get_length(&count), "node list length failed");
    return count;
}

fw::CComRef<IXMLDOMNode> NodeAt(IXMLDOMNodeList* nodes, long index) {
    fw::CComRef<IXMLDOMNode> node;
    fw::ThrowIfFailed(nodes->get_item(index, node.Put()), "node list item failed");
    return node;
}

fw::CComRef<IXMLDOMNode> SelectFirstNode(IXMLDOMNode* context, const std::wstring& query) {
    fw::CBstr text(query);
    fw::CComRef<IXMLDOMNode> node;
    fw::ThrowIfFailed(context->selectSingleNode(text.Get(), node.Put()), "selectSingleNode failed");
    return node;
}

fw::CComRef<IXMLDOMElement> AsElement(IXMLDOMNode* node) {
    return fw::CComRef<IXMLDOMNode>(node).Query<IXMLDOMElement>(IID_IXMLDOMElement);
}

bool GetStringAttribute(IXMLDOMElement* element, const wchar_t* name, std::wstring& value) {
    fw::CBstr attribute(name);
    VARIANT result;
    ::VariantInit(&result);
    fw::ThrowIfFailed(element->getAttribute(attribute.Get(), &result), "getAttribute failed");
    bool found = result.vt == VT_BSTR;
    if (found) value.assign(result.bstrVal ? result.bstrVal : L"", result.bstrVal ? ::SysStringLen(result.bstrVal) : 0);
    ::VariantClear(&result);
    return found;
}

void SetStringAttribute(IXMLDOMElement* element, const wchar_t* name, const std::wstring& value) {
    fw::CBstr attribute(name);
    CBstrVariant text(value);
    fw::ThrowIfFailed(element->setAttribute(attribute.Get(), text.Get()), "setAttribute failed");
}

fw::CComRef<IXMLDOMElement> CreateListElement(IXMLDOMDocument* doc, const wchar_t* name) {
    fw::CBstr tag(name);
    fw::CComRef<IXMLDOMElement> element;
    fw::ThrowIfFailed(doc->createElement(tag.Get(), element.Put()), "createElement failed");
    return element;
}

void AppendListChild(IXMLDOMNode* parent, IXMLDOMNode* child) {
    fw::CComRef<IXMLDOMNode> appended;
    fw::ThrowIfFailed(parent->appendChild(child, appended.Put()), "appendChild failed");
}

fw::CComRef<IXMLDOMElement> RootElement(IXMLDOMDocument* doc) {
    fw::CComRef<IXMLDOMElement> root;
    fw::ThrowIfFailed(doc->get_documentElement(root.Put()), "documentElement failed");
    return root;
}

void RemoveListChild(IXMLDOMNode* parent, IXMLDOMNode* child) {
    fw::CComRef<IXMLDOMNode> removed;
    fw::ThrowIfFailed(parent->removeChild(child, removed.Put()), "removeChild failed");
}
