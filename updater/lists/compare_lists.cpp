#include <utility>
#include <vector>

#include "core/file_proof.h"
#include "core/paths.h"
#include "framework/file.h"
#include "framework/text.h"
#include "updater/app/update_checker.h"
#include "updater/lists/digest_index.h"
#include "updater/lists/list_document.h"

namespace {

// The client list is held in memory whole; this bounds it far above any
// installation of the suite (an entry takes one or two hundred bytes).
const uint64_t kClientListLimit = 64 * 1024 * 1024;

// The browser control library: its digest alone does not prove it is
// installed, the installed file must carry its name too.
const wchar_t kBrowserLibrary[] = L"tessaly.dll";

// The whole client list in the thread's ANSI code page; false when it cannot
// be read or reaches the limit.
bool ReadClientText(const std::wstring& path, std::wstring& text) {
    fw::CFile file;
    if (!file.TryOpen(path, fw::CFile::Mode::kRead)) return false;
    if (file.Size() >= kClientListLimit) return false;
    std::string bytes;
    char chunk[16384];
    for (size_t got; (got = file.Read(chunk, sizeof chunk)) > 0;) {
        bytes.append(chunk, got);
        // The file may have grown since its size was taken.
        if (bytes.size() >= kClientListLimit) return false;
    }
    text = fw::WideFromAnsi(bytes);
    return true;
}

std::wstring LowerFileName(const std::wstring& path) {
    size_t pos = path.rfind(L'\\');
    return core::LowerAscii(pos == std::wstring::npos ? path : path.substr(pos + 1));
}

// The first client entry with the digest must carry the same file name;
// then the server entry goes. Engine errors here leave the entry in place.
void RemoveIfInstalledUnderItsName(IXMLDOMDocument* client, IXMLDOMElement* server_root, IXMLDOMNode* entry,
                                   const std::wstring& digest, const std::wstring& server_name) {
    try {
        auto node = SelectFirstNode(client, DigestQuery(digest));
        if (!node) return;
        auto element = AsElement(node.Get());
        std::wstring client_path;
        if (!element || !GetStringAttribute(element.Get(), L"Path", client_path)) return;
        if (LowerFileName(client_path) == server_name) RemoveListChild(server_root, entry);
    } catch (const fw::CComError&) {
    }
}

}  // namespace

int CUpdateChecker::CompareLists(const std::wstring& server_list_path, const std::wstring& client_list_path) {
    // Not a list, or one that names no file (an error page served in its
    // place): nothing is known of the server's files, least of all that
    // they are installed.
    if (!LoadListDocument(server_list_doc.Get(), server_list_path)) return -1;
    file_nodes = FileElements(server_list_doc.Get());
    const long count = NodeCount(file_nodes.Get());
    if (count == 0) return -1;

    // Without the installed files' list nothing is known to be installed;
    // the run must not count the suite as current.
    std::wstring client_text;
    if (!ReadClientText(client_list_path, client_text)) return -1;
    if (!LoadListDocument(client_list_doc.Get(), client_list_path)) return -1;
    // Built once, so each entry costs a lookup instead of a pass over the text.
    const CDigestIndex client_digests(std::move(client_text));

    // The engine's node list may follow removals; taking every entry first
    // keeps each one examined exactly once, in document order.
    std::vector<fw::CComRef<IXMLDOMNode>> entries;
    entries.reserve(count);
    for (long i = 0; i < count; ++i) entries.push_back(NodeAt(file_nodes.Get(), i));
    const auto server_root = RootElement(server_list_doc.Get());

    for (const auto& entry : entries) {
        current_node = entry;
        current_element = current_node ? AsElement(current_node.Get()) : fw::CComRef<IXMLDOMElement>();
        if (!current_element) continue;
        std::wstring digest, path;
        // An entry without its digest or path cannot be shown to be installed:
        // it is downloaded.
        if (!GetStringAttribute(current_element.Get(), L"MD5", digest) ||
            !GetStringAttribute(current_element.Get(), L"Path", path))
            continue;
        // Only a digest can match one: an empty MD5, "0" or a word would be
        // found inside the client list's text and count as installed.
        if (!core::ListedFileOf(std::nullopt, digest).digest || !client_digests.Contains(digest)) continue;
        const std::wstring server_name = LowerFileName(path);
        if (server_name == kBrowserLibrary)
            RemoveIfInstalledUnderItsName(client_list_doc.Get(), server_root.Get(), current_node.Get(), digest,
                                          server_name);
        else
            RemoveListChild(server_root.Get(), current_node.Get());
    }

    if (NodeCount(FileElements(server_list_doc.Get()).Get()) == 0) return 0;
    SaveListDocument(server_list_doc.Get(), server_list_path);
    return 1;
}
