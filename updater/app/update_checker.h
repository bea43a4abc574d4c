// The object of update operations. One instance belongs to the application
// (start-up check only), another to the update state of the dialog. Its
// operations live with their subsystems: the server check in net/, the scan,
// comparison and folder copy in lists/.
#pragma once
#include <windows.h>
#include <msxml2.h>
#include <atomic>
#include <string>
#include "framework/com.h"
#include "updater/net/release_trust.h"
#include "updater/ui/progress_display.h"

class CPlacement;

// The warning for a server that cannot be reached or cannot be trusted.
extern const wchar_t kNoServerWarning[];
// The warning, in its place, when the machine policy requires signed
// releases and this desktop has no key that could check one.
extern const wchar_t kNoUsableKeyWarning[];

class CUpdateChecker {
public:
    // Stands for the dialog's status list, transfer list and progress bar;
    // null until the dialog hands its display over.
    CProgressDisplay* display = nullptr;
    int warning_when_no_server = 0;
    // TransferTimeout (seconds, 0 no limit) and LogFile (as written) of the
    // settings file; ApplyRunSettings puts them to work.
    int transfer_timeout = 30;
    std::wstring log_file;
    // Folder of Pellwick.ini and of the server's copy "Pellwick2.ini": the
    // executable's folder, unless a test points it elsewhere.
    std::wstring settings_folder;
    // Changed by several download workers at once.
    std::atomic<int> files_counter{0};
    std::atomic<int> files_total{0};
    std::atomic<int> download_counter{0};

    fw::CComRef<IXMLDOMDocument> server_list_doc;
    fw::CComRef<IXMLDOMDocument> client_list_doc;
    fw::CComRef<IXMLDOMNodeList> file_nodes;
    fw::CComRef<IXMLDOMNode> current_node;
    fw::CComRef<IXMLDOMElement> current_element;
    fw::CComRef<IXMLDOMElement> client_root;
    fw::CComRef<IXMLDOMElement> new_file_element;

    CUpdateChecker();

    // The server's version text as the last check read it, byte for byte:
    // what an update of this run installs.
    std::string server_text_bytes;
    // The signed release the last check accepted, when this desktop has
    // release keys.
    CReleaseTrust release;
    // Set when the last check or the list retrieval refused the server
    // because its release is not the signed one: a failure, never "nothing
    // to update". Written before the list state is released.
    bool release_refused = false;

    // Server check (net/check_server_version.cpp): 1 when the installed
    // suite is missing or older than the server's version, 0 otherwise.
    int CheckServerVersion(std::wstring server_url, std::wstring& server_version, std::wstring& local_version);

    // Local scan and comparison (lists/): the client list of the installed
    // suite, and the server list pruned to what is missing locally.
    // CompareLists: 1 something to update, 0 nothing, -1 nothing known: the
    // server list did not load as a list or names no file, or the client
    // list is missing, unreadable, too large or did not load.
    std::wstring BuildClientList();
    void ScanFolder(const std::wstring& folder);
    int CompareLists(const std::wstring& server_list_path, const std::wstring& client_list_path);
    // Copies a downloaded tree onto the suite (lists/copy_folder.cpp): 1 when
    // every file was copied, 2 when any could not be. Without a placement the
    // others are copied; with one every file goes through it and the copy
    // stops at the first that fails (the caller rolls the placement back).
    int CopyFolder(const std::wstring& source, const std::wstring& destination);
    CPlacement* placement = nullptr;
};
