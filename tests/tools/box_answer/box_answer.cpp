// box_answer.exe CAPTION [WAIT_MS]: waits (10 s by default) for a message box
// with that caption in this prefix, prints its text as UTF-8 and clicks its
// default button by a message. Exit code 0 when a box was answered, 1 when
// none came, 2 on wrong arguments. The caption is given as UTF-8 with every
// byte beyond ASCII (and '%' itself) percent-encoded, so that it arrives
// whole whatever the locale that Wine converts command lines with.
//
// Keyboard focus does not serve for every box: under Wine's WoW64 mode the
// boxes of a 32-bit program lie off-screen, where no key press reaches them.
// Messages reach a window wherever it lies, and work across bitnesses since
// neither WM_GETTEXT nor BM_CLICK carries a pointer the receiver must read.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include "framework/text.h"

namespace {

struct CBoxText {
    std::wstring text;
};

BOOL CALLBACK CollectStaticText(HWND child, LPARAM context) {
    wchar_t class_name[32] = {};
    ::GetClassNameW(child, class_name, 32);
    if (::lstrcmpiW(class_name, L"Static") != 0) return TRUE;
    wchar_t text[4096] = {};
    ::GetWindowTextW(child, text, 4096);
    if (text[0] != L'\0') reinterpret_cast<CBoxText*>(context)->text = text;
    return TRUE;
}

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

HWND FindBox(const wchar_t* caption, DWORD wait_millis) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        HWND box = ::FindWindowW(L"#32770", caption);
        if (box) return box;
        if (::GetTickCount() - start >= wait_millis) return nullptr;
        ::Sleep(100);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: box_answer.exe CAPTION [WAIT_MS]\n", stderr);
        return 2;
    }
    const DWORD wait_millis = argc == 3 ? std::wcstoul(argv[2], nullptr, 10) : 10000;
    const DWORD start = ::GetTickCount();
    HWND box = FindBox(PercentDecoded(argv[1]).c_str(), wait_millis);
    if (!box) return 1;

    // The box exists before its text is set: on a loaded machine a reading
    // at once finds it empty. Wait, within the same time, for its text.
    CBoxText box_text;
    for (;;) {
        ::EnumChildWindows(box, CollectStaticText, reinterpret_cast<LPARAM>(&box_text));
        if ((!box_text.text.empty() && ::IsWindowVisible(box)) || ::GetTickCount() - start >= wait_millis) break;
        ::Sleep(100);
    }
    const std::string utf8 = fw::Utf8FromWide(box_text.text);
    ::_setmode(::_fileno(stdout), _O_BINARY);  // the text as shown, "\r\n" and all
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);

    DWORD_PTR default_id = 0;
    ::SendMessageTimeoutW(box, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, 5000, &default_id);
    const int button_id = HIWORD(default_id) == DC_HASDEFID ? LOWORD(default_id) : IDOK;
    HWND button = ::GetDlgItem(box, button_id);
    if (!button) return 1;
    ::PostMessageW(button, BM_CLICK, 0, 0);
    return 0;
}
