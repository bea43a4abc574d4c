// window_reader.exe: what Pellwick's window shows, read from another process
// of the same Wine prefix, for the end-to-end tests and the demo.
//
//   window_reader.exe read CAPTION [WAIT_MS]   the dialog as JSON (waits for it)
//   window_reader.exe close CAPTION            posts WM_CLOSE to the dialog
//   window_reader.exe box CAPTION BUTTON [WAIT_MS]
//                                              presses BUTTON (1 OK, 2 Cancel)
//                                              of a message box, prints its text
//
// CAPTION is UTF-8 with every byte beyond ASCII (and '%') percent-encoded, so
// that it arrives whole whatever locale Wine converts command lines with. The
// output is JSON in ASCII (\u escapes). Exit code 0 when the window was found
// and acted on, 1 when none came in time, 2 on wrong arguments.
//
// List cells are read through memory of the window's process (a pointer into
// this process's memory would come back empty), so the reader must have the
// bitness of the program it reads. Everything else travels in messages that
// carry no pointer and works across bitnesses.
#include <windows.h>
#include <commctrl.h>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>
#include "framework/handle.h"
#include "framework/text.h"

namespace {

const int kListIds[] = {1007, 1005, 1006};
const int kProgressId = 1004;
const int kButtonIds[] = {IDOK, IDCANCEL};

std::wstring PercentDecoded(const wchar_t* text) {
    std::string utf8;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p == L'%' && std::iswxdigit(p[1]) && std::iswxdigit(p[2])) {
            const wchar_t hex[3] = {p[1], p[2], L'\0'};
            utf8 += static_cast<char>(std::wcstoul(hex, nullptr, 16));
            p += 2;
        } else {
            utf8 += static_cast<char>(*p);
        }
    }
    return fw::WideFromUtf8(utf8);
}

std::string Json(const std::wstring& text) {
    std::string out = "\"";
    for (wchar_t c : text) {
        if (c == L'"' || c == L'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        }
    }
    return out + "\"";
}

std::wstring WindowText(HWND window) {
    wchar_t text[4096] = {};
    ::GetWindowTextW(window, text, 4096);
    return text;
}

HWND WaitForWindow(const std::wstring& caption, DWORD wait_ms) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        if (HWND window = ::FindWindowW(L"#32770", caption.c_str())) return window;
        if (::GetTickCount() - start >= wait_ms) return nullptr;
        ::Sleep(50);
    }
}

// Memory in the window's process for one LVITEMW and its text.
class CRemoteBuffer {
public:
    CRemoteBuffer(HANDLE process, size_t size)
        : process_(process), memory_(::VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)) {}
    ~CRemoteBuffer() {
        if (memory_) ::VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
    }
    CRemoteBuffer(const CRemoteBuffer&) = delete;
    CRemoteBuffer& operator=(const CRemoteBuffer&) = delete;
    char* Get() const { return static_cast<char*>(memory_); }

private:
    HANDLE process_;
    void* memory_;
};

std::wstring CellText(HWND list, HANDLE process, int row, int column) {
    const size_t text_chars = 1024;
    CRemoteBuffer remote(process, sizeof(LVITEMW) + text_chars * sizeof(wchar_t));
    if (!remote.Get()) return std::wstring();
    LVITEMW item{};
    item.iSubItem = column;
    item.cchTextMax = static_cast<int>(text_chars);
    item.pszText = reinterpret_cast<wchar_t*>(remote.Get() + sizeof(LVITEMW));
    if (!::WriteProcessMemory(process, remote.Get(), &item, sizeof item, nullptr)) return std::wstring();
    const LRESULT length = ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                          reinterpret_cast<LPARAM>(remote.Get()));
    std::vector<wchar_t> text(text_chars + 1, L'\0');
    if (length <= 0 ||
        !::ReadProcessMemory(process, item.pszText, text.data(), text_chars * sizeof(wchar_t), nullptr)) {
        return std::wstring();
    }
    return std::wstring(text.data(), static_cast<size_t>(length));
}

std::string RectJson(const RECT& rect) {
    return "[" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ", " + std::to_string(rect.right) +
           ", " + std::to_string(rect.bottom) + "]";
}

std::string ListJson(HWND list, HANDLE process) {
    HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    int columns = header ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    if (columns <= 0) columns = 2;
    const int rows = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    RECT rect{};
    ::GetWindowRect(list, &rect);
    std::string out = "{\"rect\": " + RectJson(rect);
    out += ", \"background\": " + std::to_string(::SendMessageW(list, LVM_GETBKCOLOR, 0, 0));
    out += ", \"widths\": [";
    for (int c = 0; c < columns; ++c) {
        if (c) out += ", ";
        out += std::to_string(::SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
    }
    out += "], \"selected\": " + std::to_string(::SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0));
    out += ", \"rows\": [";
    for (int r = 0; r < rows; ++r) {
        out += r ? ", [" : "[";
        for (int c = 0; c < columns; ++c) {
            if (c) out += ", ";
            out += Json(CellText(list, process, r, c));
        }
        out += "]";
    }
    return out + "]}";
}

BOOL CALLBACK CollectStatic(HWND child, LPARAM context) {
    wchar_t class_name[32] = {};
    ::GetClassNameW(child, class_name, 32);
    if (::lstrcmpiW(class_name, L"Static") == 0) {
        auto* texts = reinterpret_cast<std::vector<std::wstring>*>(context);
        const std::wstring text = WindowText(child);
        if (!text.empty()) texts->push_back(text);
    }
    return TRUE;
}

int Read(HWND dialog) {
    DWORD process_id = 0;
    ::GetWindowThreadProcessId(dialog, &process_id);
    fw::CHandle process(::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process_id));

    RECT rect{};
    ::GetWindowRect(dialog, &rect);
    RECT client{};
    ::GetClientRect(dialog, &client);
    // A point on the caption bar, in screen coordinates: what the window
    // answers there decides whether it can be dragged.
    POINT origin{0, 0};
    ::ClientToScreen(dialog, &origin);
    const LONG caption_x = (rect.left + rect.right) / 2;
    const LONG caption_y = (rect.top + origin.y) / 2;
    const LRESULT caption_hit = ::SendMessageW(dialog, WM_NCHITTEST, 0, MAKELPARAM(caption_x, caption_y));

    std::string out = "{\"found\": true, \"caption\": " + Json(WindowText(dialog));
    out += ", \"visible\": " + std::string(::IsWindowVisible(dialog) ? "true" : "false");
    out += ", \"rect\": " + RectJson(rect) + ", \"client\": " + RectJson(client);
    out += ", \"style\": " + std::to_string(static_cast<unsigned long>(::GetWindowLongW(dialog, GWL_STYLE)));
    out += ", \"exstyle\": " + std::to_string(static_cast<unsigned long>(::GetWindowLongW(dialog, GWL_EXSTYLE)));
    out += ", \"caption_point\": [" + std::to_string(caption_x) + ", " + std::to_string(caption_y) + "]";
    out += ", \"caption_hit\": " + std::to_string(caption_hit);
    out += ", \"lists\": {";
    bool first = true;
    for (int id : kListIds) {
        HWND list = ::GetDlgItem(dialog, id);
        if (!list) continue;
        out += first ? "" : ", ";
        first = false;
        out += "\"" + std::to_string(id) + "\": " + ListJson(list, process.Get());
    }
    out += "}, \"progress\": ";
    HWND progress = ::GetDlgItem(dialog, kProgressId);
    out += progress ? std::to_string(::SendMessageW(progress, PBM_GETPOS, 0, 0)) : "null";
    out += ", \"buttons\": {";
    first = true;
    for (int id : kButtonIds) {
        HWND button = ::GetDlgItem(dialog, id);
        if (!button) continue;
        out += first ? "" : ", ";
        first = false;
        out += "\"" + std::to_string(id) + "\": {\"text\": " + Json(WindowText(button)) +
               ", \"visible\": " + (::IsWindowVisible(button) ? "true" : "false") +
               ", \"enabled\": " + (::IsWindowEnabled(button) ? "true" : "false") + "}";
    }
    std::vector<std::wstring> statics;
    ::EnumChildWindows(dialog, CollectStatic, reinterpret_cast<LPARAM>(&statics));
    out += "}, \"statics\": [";
    for (size_t i = 0; i < statics.size(); ++i) out += (i ? ", " : "") + Json(statics[i]);
    out += "]}";
    std::printf("%s\n", out.c_str());
    return 0;
}

int PressBox(HWND box, int button) {
    std::vector<std::wstring> statics;
    ::EnumChildWindows(box, CollectStatic, reinterpret_cast<LPARAM>(&statics));
    std::wstring text;
    for (const std::wstring& s : statics) text += s;
    HWND owner = ::GetWindow(box, GW_OWNER);
    std::printf("{\"text\": %s, \"owner\": %s}\n", Json(text).c_str(), Json(owner ? WindowText(owner) : L"").c_str());
    std::fflush(stdout);
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    return 0;
}

int Usage() {
    std::fprintf(stderr, "usage: window_reader read|close CAPTION [WAIT_MS] | box CAPTION BUTTON [WAIT_MS]\n");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return Usage();
    const std::wstring command = argv[1];
    const std::wstring caption = PercentDecoded(argv[2]);
    if (command == L"read" || command == L"close") {
        const DWORD wait_ms = argc > 3 ? std::wcstoul(argv[3], nullptr, 10) : 10000;
        HWND dialog = WaitForWindow(caption, wait_ms);
        if (!dialog) {
            std::printf("{\"found\": false}\n");
            return 1;
        }
        if (command == L"read") return Read(dialog);
        ::PostMessageW(dialog, WM_CLOSE, 0, 0);
        return 0;
    }
    if (command == L"box" && argc >= 4) {
        const int button = static_cast<int>(std::wcstol(argv[3], nullptr, 10));
        const DWORD wait_ms = argc > 4 ? std::wcstoul(argv[4], nullptr, 10) : 10000;
        HWND box = WaitForWindow(caption, wait_ms);
        if (!box) {
            std::printf("{\"found\": false}\n");
            return 1;
        }
        return PressBox(box, button);
    }
    return Usage();
}
