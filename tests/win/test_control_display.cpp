// The display on real controls: a worker thread sets rows and the bar while
// the window's thread keeps dispatching messages.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <atomic>
#include <string>
#include <thread>
#include "updater/ui/control_display.h"

namespace {

class CHiddenWindow {
public:
    CHiddenWindow() {
        INITCOMMONCONTROLSEX init{sizeof init, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
        ::InitCommonControlsEx(&init);
        parent = ::CreateWindowExW(0, L"STATIC", L"display test", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                                   nullptr);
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
};

TEST(ControlDisplay, WorkerThreadWritesReachTheControls) {
    CHiddenWindow window;
    ASSERT_TRUE(window.parent && window.lists[0] && window.lists[1] && window.lists[2] && window.bar);
    CControlDisplay display(window.lists[0], window.lists[1], window.lists[2], window.bar);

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
    const DWORD start = ::GetTickCount();
    while (!done && ::GetTickCount() - start < 10000) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        ::Sleep(1);
    }
    ASSERT_TRUE(done);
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

}  // namespace
