// The display on a real window and its controls: a worker thread sets rows
// and the bar, asks for message boxes, buttons, timers and closing, while the
// window's thread keeps dispatching messages and does the work itself.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <atomic>
#include <string>
#include <thread>
#include "updater/ui/control_display.h"
#include "updater/ui/display_messages.h"

namespace {

constexpr int kButtonId = 1;

// What the window's thread saw of the worker's requests.
struct CSeen {
    UINT_PTR timer = 0;
    DWORD timer_thread = 0;
    int closes = 0;
};
CSeen g_seen;
// The requests of the display under test, which the window serves.
CDisplayRequests* g_requests = nullptr;

LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (g_requests && HandleDisplayMessage(window, message, *g_requests)) return 0;
    switch (message) {
    case WM_TIMER:
        g_seen.timer = wparam;
        g_seen.timer_thread = ::GetCurrentThreadId();
        ::KillTimer(window, wparam);
        return 0;
    case WM_CLOSE:
        ++g_seen.closes;
        return 0;
    default:
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
}

class CHiddenWindow {
public:
    CHiddenWindow() {
        INITCOMMONCONTROLSEX init{sizeof init, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
        ::InitCommonControlsEx(&init);
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = TestWindowProc;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"PellwickDisplayTest";
        ::RegisterClassW(&window_class);
        parent = ::CreateWindowExW(0, L"PellwickDisplayTest", L"display test", WS_POPUP, 0, 0, 400, 300, nullptr,
                                   nullptr, nullptr, nullptr);
        button = ::CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD, 0, 250, 50, 20, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButtonId)), nullptr, nullptr);
        for (HWND& list : lists) {
            list = ::CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | LVS_REPORT | LVS_NOCOLUMNHEADER, 0, 0, 200, 80,
                                     parent, nullptr, nullptr, nullptr);
            for (int column = 0; column < 2; ++column) {
                LVCOLUMNW c{};
                c.mask = LVCF_WIDTH;
                c.cx = 100;
                ::SendMessageW(list, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&c));
            }
            for (int row = 0; row < 4; ++row) {
                std::wstring label = L"label" + std::to_wstring(row + 1);
                LVITEMW item{};
                item.mask = LVIF_TEXT;
                item.iItem = row;
                item.pszText = label.data();
                ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
            }
        }
        bar = ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD, 0, 200, 300, 10, parent, nullptr, nullptr, nullptr);
    }
    ~CHiddenWindow() { ::DestroyWindow(parent); }

    static std::wstring Cell(HWND list, int row, int column) {
        wchar_t buffer[256] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = buffer;
        item.cchTextMax = 256;
        ::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        return buffer;
    }

    HWND parent = nullptr;
    HWND lists[3] = {};  // status, time, transfer
    HWND bar = nullptr;
    HWND button = nullptr;
};

// Dispatches messages on this thread until done is set or 10 s have passed.
bool PumpUntil(const std::atomic<bool>& done) {
    const DWORD start = ::GetTickCount();
    while (!done && ::GetTickCount() - start < 10000) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        ::Sleep(1);
    }
    return done;
}

TEST(ControlDisplay, WorkerThreadWritesReachTheControls) {
    CHiddenWindow window;
    ASSERT_TRUE(window.parent && window.lists[0] && window.lists[1] && window.lists[2] && window.bar);
    CControlDisplay display(window.parent, window.lists[0], window.lists[1], window.lists[2], window.bar);
    g_requests = &display.Requests();

    std::atomic<bool> done{false};
    std::thread worker([&] {
        display.SetRowText(DisplayList::kStatus, 4, L"已经检查的文件数:7/2048");
        display.SetRowText(DisplayList::kStatus, 1, L"3.1.0");
        display.SetRowText(DisplayList::kTime, 3, L"120 KB/s");
        display.SetRowText(DisplayList::kTransfer, 2, L"-2");
        display.SetBarPos(42);
        done = true;
    });
    // The window's thread dispatches the sent messages while it waits.
    ASSERT_TRUE(PumpUntil(done));
    worker.join();

    EXPECT_EQ(CHiddenWindow::Cell(window.lists[0], 3, 1), L"已经检查的文件数:7/2048");
    EXPECT_EQ(CHiddenWindow::Cell(window.lists[0], 3, 0), L"label4");
    EXPECT_EQ(CHiddenWindow::Cell(window.lists[0], 0, 1), L"3.1.0");
    EXPECT_EQ(CHiddenWindow::Cell(window.lists[1], 2, 1), L"120 KB/s");
    EXPECT_EQ(CHiddenWindow::Cell(window.lists[1], 3, 1), L"");
    EXPECT_EQ(CHiddenWindow::Cell(window.lists[2], 1, 1), L"-2");
    EXPECT_EQ(CHiddenWindow::Cell(window.lists[2], 0, 1), L"");
    EXPECT_EQ(::SendMessageW(window.bar, PBM_GETPOS, 0, 0), 42);
}

TEST(ControlDisplay, WorkerRequestsAreCarriedOutByTheWindowsThread) {
    CHiddenWindow window;
    ASSERT_TRUE(window.parent && window.button);
    CControlDisplay display(window.parent, window.lists[0], window.lists[1], window.lists[2], window.bar);
    g_requests = &display.Requests();
    g_seen = CSeen{};
    ::EnableWindow(window.button, TRUE);

    std::atomic<bool> done{false};
    std::atomic<bool> button_disabled{false};
    std::thread worker([&] {
        display.EnableButton(kButtonId, false);
        // The send has returned: the button is already disabled.
        button_disabled = !::IsWindowEnabled(window.button);
        display.StartTimer(7, 10);
        display.PostClose();
        done = true;
    });
    ASSERT_TRUE(PumpUntil(done));
    worker.join();
    const DWORD start = ::GetTickCount();
    while (g_seen.timer == 0 && ::GetTickCount() - start < 5000) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        ::Sleep(1);
    }

    EXPECT_TRUE(button_disabled);
    EXPECT_EQ(g_seen.timer, 7u);
    EXPECT_EQ(g_seen.timer_thread, ::GetCurrentThreadId());
    EXPECT_EQ(g_seen.closes, 1);
}

// Waits on a thread of its own for the message box with the caption, notes
// its owner and thread, and presses the button.
class CBoxAnswerer {
public:
    CBoxAnswerer(const std::wstring& caption, int button)
        : thread_([this, caption, button] {
              const DWORD start = ::GetTickCount();
              while (::GetTickCount() - start < 10000) {
                  HWND box = ::FindWindowW(L"#32770", caption.c_str());
                  if (box) {
                      owner = ::GetWindow(box, GW_OWNER);
                      thread_id = ::GetWindowThreadProcessId(box, nullptr);
                      found = true;
                      ::PostMessageW(box, WM_COMMAND, button, 0);
                      return;
                  }
                  ::Sleep(20);
              }
          }) {}
    ~CBoxAnswerer() { Join(); }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

    std::atomic<bool> found{false};
    std::atomic<HWND> owner{nullptr};
    std::atomic<DWORD> thread_id{0};

private:
    std::thread thread_;
};

// The box belongs to the window and its thread; the worker gets the answer.
TEST(ControlDisplay, MessageBoxIsOwnedByTheWindowAndAnswersTheWorker) {
    CHiddenWindow window;
    ASSERT_TRUE(window.parent);
    CControlDisplay display(window.parent, window.lists[0], window.lists[1], window.lists[2], window.bar);
    g_requests = &display.Requests();
    const std::wstring caption = L"询问";

    CBoxAnswerer answerer(caption, IDCANCEL);
    std::atomic<bool> done{false};
    int answer = 0;
    std::thread worker([&] {
        answer = display.ShowMessage(L"升级并没有完成,是否确定要退出升级程序?", caption, MB_OKCANCEL | MB_ICONQUESTION);
        done = true;
    });
    // The box's modal loop runs inside this thread's dispatching; a box that
    // nobody answers leaves the program to the bench's time limit.
    ASSERT_TRUE(PumpUntil(done));
    answerer.Join();
    worker.join();

    ASSERT_TRUE(answerer.found);
    EXPECT_EQ(answerer.owner.load(), window.parent);
    EXPECT_EQ(answerer.thread_id.load(), ::GetWindowThreadProcessId(window.parent, nullptr));
    EXPECT_EQ(answer, IDCANCEL);
}

// A box without owner: shown by the calling thread, no window owns it.
TEST(ControlDisplay, OwnerlessMessageBoxHasNoOwner) {
    CHiddenWindow window;
    ASSERT_TRUE(window.parent);
    CControlDisplay display(window.parent, window.lists[0], window.lists[1], window.lists[2], window.bar);
    g_requests = &display.Requests();
    const std::wstring caption = L"提示";

    CBoxAnswerer answerer(caption, IDOK);
    const int answer = display.ShowOwnerlessMessage(L"控件Tessaly.dll注册失败,请确认是否有权限注册", caption, MB_OK);
    answerer.Join();

    ASSERT_TRUE(answerer.found);
    EXPECT_EQ(answerer.owner.load(), nullptr);
    EXPECT_EQ(answerer.thread_id.load(), ::GetCurrentThreadId());
    EXPECT_EQ(answer, IDOK);
}

// A message box that a forged "serve" message takes up early still answers
// the worker that asked for it, and the forged messages' parameters are
// never read.
TEST(ControlDisplay, ForgedServeMessagesNeitherCrashNorLoseAnAnswer) {
    CHiddenWindow window;
    ASSERT_TRUE(window.parent);
    CControlDisplay display(window.parent, window.lists[0], window.lists[1], window.lists[2], window.bar);
    g_requests = &display.Requests();
    const std::wstring caption = L"错误";

    std::atomic<bool> done{false};
    std::atomic<bool> forging{true};
    std::thread forger([&] {
        while (forging) {
            ::SendMessageW(window.parent, kMsgServeDisplayRequests, 0x1234, static_cast<LPARAM>(0xDEADBEEF));
            ::Sleep(5);
        }
    });
    CBoxAnswerer answerer(caption, IDCANCEL);
    int answer = 0;
    std::thread worker([&] {
        answer = display.ShowMessage(L"升级失败", caption, MB_OKCANCEL);
        done = true;
    });
    ASSERT_TRUE(PumpUntil(done));
    answerer.Join();
    worker.join();
    forging = false;
    std::atomic<bool> forger_done{false};
    std::thread joiner([&] {
        forger.join();
        forger_done = true;
    });
    PumpUntil(forger_done);
    joiner.join();

    ASSERT_TRUE(answerer.found);
    EXPECT_EQ(answer, IDCANCEL);
}

}  // namespace
