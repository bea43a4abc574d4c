// The XML file lists through the system's MSXML DOM: creating a document,
// loading and saving it, and the small set of node operations the scan, the
// comparison and the download phase need. Every failed (negative) engine
// result raises fw::CComError.
//
// Threads: a document is created on the dialog's thread and later called
// directly from the list retrieval and download threads, which do not set up
// COM. DOMDocument is registered with the threading model "Both" and is
// rental-threaded: it lives in its creator's apartment, does not check the
// calling thread and accepts calls from any thread as long as one thread at
// a time uses it. That holds here (one writer at a time), so the creator may
// run in a single-threaded apartment, as a window thread does; no free-threaded
// document class and no marshalling are needed.
#pragma once
#include <windows.h>
#include <msxml2.h>
#include <string>
#include "framework/com.h"

// MinGW has no import data for these class ids.
extern const CLSID kClsidDomDocument30;  // DOMDocument 3.0
extern const CLSID kClsidDomDocument;    // version-independent DOMDocument

// DOMDocument 3.0, or the version-independent class when that fails; the
// calling thread must have initialised COM. Raises when both fail.
fw::CComRef<IXMLDOMDocument> CreateListDocument();

// Parses the file into the document. A missing or malformed file gives false,
// which is a normal outcome; so does a document type declaration, which no
// list has (external entities are never fetched).
bool LoadListDocument(IXMLDOMDocument* doc, const std::wstring& path);
// Whether the document as loaded carries a document type declaration.
bool HasDocumentType(IXMLDOMDocument* doc);
// Overwrites the file with the engine's default serialisation.
void SaveListDocument(IXMLDOMDocument* doc, const std::wstring& path);

// //File[@MD5="<digest>"]: the client entry of a digest.
std::wstring DigestQuery(const std::wstring& digest);

// Every File element at any depth, in document order.
fw::CComRef<IXMLDOMNodeList> FileElements(IXMLDOMDocument* doc);
long NodeCount(IXMLDOMNodeList* nodes);
// Null past the end.
fw::CComRef<IXMLDOMNode> NodeAt(IXMLDOMNodeList* nodes, long index);
// The first node in document order that the query selects, or null.
fw::CComRef<IXMLDOMNode> SelectFirstNode(IXMLDOMNode* context, const std::wstring& query);
// Null when the node is not an element.
fw::CComRef<IXMLDOMElement> AsElement(IXMLDOMNode* node);

// True and the value when the attribute exists with a string value.
bool GetStringAttribute(IXMLDOMElement* element, const wchar_t* name, std::wstring& value);
void SetStringAttribute(IXMLDOMElement* element, const wchar_t* name, const std::wstring& value);

fw::CComRef<IXMLDOMElement> CreateListElement(IXMLDOMDocument* doc, const wchar_t* name);
void AppendListChild(IXMLDOMNode* parent, IXMLDOMNode* child);
// The root element, or null when the document has none.
fw::CComRef<IXMLDOMElement> RootElement(IXMLDOMDocument* doc);
// Raises when child is not a direct child of parent.
void RemoveListChild(IXMLDOMNode* parent, IXMLDOMNode* child);
