// The object of update operations. One instance belongs to the application
// (start-up check only), another to the update state of the dialog. Its
// operations live with their subsystems: the server check in net/, the scan,
// comparison and folder copy in lists/.
#pragma once
#include <windows.h>
#include <msxml2.h>
#include <atomic>
#include <string>
#include "core/md5.h"
#include "framework/com.h"
#include "updater/ui/progress_display.h"

class CUpdateChecker {
public:
    // Stands for the dialog's status list, transfer list and progress bar;
    // null until the dialog hands its display over.
    CProgressDisplay* display = nullptr;
    int warning_when_no_server = 0;
    int files_counter = 0;
    int files_total = 0;
    // Changed by several download workers at once.
    std::atomic<int> download_counter{0};

    fw::CComRef<IXMLDOMDocument> server_list_doc;
    fw::CComRef<IXMLDOMDocument> client_list_doc;
    fw::CComRef<IXMLDOMNodeList> file_nodes;
    fw::CComRef<IXMLDOMNode> current_node;
    fw::CComRef<IXMLDOMElement> current_element;
    fw::CComRef<IXMLDOMElement> client_root;
    fw::CComRef<IXMLDOMElement> new_file_element;

    core::CCountChecksum md5;
};
