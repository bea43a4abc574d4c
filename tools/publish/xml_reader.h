// A small, strict XML 1.0 reader for the file lists: elements, attributes
// with quoted values, the five predefined entities and character references,
// comments, processing instructions, CDATA sections and the declaration.
// Anything not well formed is rejected with its line and column; a document
// type declaration is rejected as well (no list has one), and so is an
// encoding other than UTF-8. Text content is checked but not kept.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace publish {

struct CXmlElement {
    std::wstring name;
    std::vector<std::pair<std::wstring, std::wstring>> attributes;  // in document order
    std::vector<CXmlElement> children;
    int line = 0;

    // Nullptr when absent; names are case-sensitive.
    const std::wstring* Attribute(const std::wstring& attribute_name) const;
};

// False with "line L, column C: what is wrong" when bytes is not a
// well-formed document.
bool ParseXml(const std::string& bytes, CXmlElement& root, std::wstring& error);

}  // namespace publish
