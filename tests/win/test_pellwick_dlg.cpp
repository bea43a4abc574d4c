// The main dialog from the program's own resources, run modally on the test's
// main thread while a driver thread works it from outside as a user and the
// update's threads would: the close rules in every phase, the lists that
// ignore the mouse, the frame that cannot be dragged, the system menu and
// the about box.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include "tests/win/support/scratch.h"
#include "updater/ui/pellwick_dlg.h"
#include "updater/ui/resource_ids.h"

using testing_support::CScratchFolder;
using testing_support::WriteBytes;

namespace {

template <typename Condition>
bool WaitFor(Condition condition, DWORD millis = 15000) {
    const DWORD start = ::GetTickCount();
    while (!condition()) {
        if (::GetTickCount() - start > millis) return false;
        ::Sleep(20);
    }
    return true;
}

// A top-level dialog (message box, about box) with this caption owned by
// owner, once shown: a modal dialog has its caption before its controls,
// and shows itself only after they are made and filled.
HWND FindOwnedDialog(HWND owner, const wchar_t* caption, DWORD millis = 15000) {
    HWND found = nullptr;
    auto shown = [&] { return found && ::GetWindow(found, GW_OWNER) == owner && ::IsWindowVisible(found); };
    WaitFor(
        [&] {
            found = ::FindWindowW(L"#32770", caption);
            return shown();
        },
        millis);
    return shown() ? found : nullptr;
}

BOOL CALLBACK CollectText(HWND child, LPARAM context) {
    wchar_t text[512] = {};
    ::GetWindowTextW(child, text, 512);
    wchar_t class_name[32] = {};
    ::GetClassNameW(child, class_name, 32);
    if (::lstrcmpiW(class_name, L"Static") == 0) *reinterpret_cast<std::wstring*>(context) += text;
    return TRUE;
}

std::wstring BoxText(HWND box) {
    std::wstring text;
    ::EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&text));
    return text;
}

void Press(HWND box, int button) { ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); }

// A worker that ends when the run asks it to, with the exit code 7.
UINT WorkUntilAsked(void* param) {
    const auto& state = *static_cast<CUpdateState*>(param);
    while (!state.stop_requested) ::Sleep(10);
    return 7;
}

template <typename Thread>
DWORD ExitCode(const Thread& thread) {
    thread.Wait(5000);
    return thread.ExitCode();
}

bool FileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class DialogTest : public testing::Test {
protected:
    void SetUp() override {
        WriteBytes(scratch / L"Pellwick.ini", "[Update]\r\nExitAnyway=1\r\n");
        dialog.state.checker.settings_folder = scratch.Path();
        temp_list = scratch / L"file_list.xml";
        WriteBytes(temp_list, "<FileList/>");
        dialog.state.temp_list_file = temp_list;
        dialog.start_update = false;
    }

    // Runs the dialog; the driver works it from another thread once its
    // initialisation is over. The dialog's result.
    INT_PTR Run(const std::function<void(HWND)>& driver) {
        std::thread outside([&] {
            HWND window = nullptr;
            if (WaitFor([&] {
                    window = ::FindWindowW(L"#32770", L"编辑器自动升级程序");
                    return window && ::IsWindowVisible(window);
                })) {
                driver(window);
            }
            // Whatever the driver left, the dialog ends now.
            if (::IsWindow(window)) {
                dialog.state.update_phase = kPhaseIdle;
                dialog.state.exit_anyway = 2;
                ::PostMessageW(window, WM_CLOSE, 0, 0);
            }
        });
        const INT_PTR result = dialog.DoModal();
        outside.join();
        return result;
    }

    CScratchFolder scratch;
    std::wstring temp_list;
    CPellwickDlg dialog;
};

TEST_F(DialogTest, ClosingIsRefusedWhilePlacing) {
    std::wstring text;
    bool stayed = false;
    Run([&](HWND window) {
        dialog.state.exit_anyway = 2;  // would close at once in any other phase
        dialog.state.update_phase = kPhasePlacing;
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        HWND box = FindOwnedDialog(window, L"提示");
        ASSERT_TRUE(box);
        text = BoxText(box);
        Press(box, IDOK);
        ::Sleep(500);
        stayed = ::IsWindow(window) && FileExists(temp_list);
    });
    EXPECT_EQ(text, L"版本需要升级,不允许退出!");
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(FileExists(temp_list));  // the final close deletes it
}

TEST_F(DialogTest, PlacingThatBeginsDuringTheQuestionKeepsTheWindow) {
    bool stayed = false;
    bool second_box = true;
    Run([&](HWND window) {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        HWND box = FindOwnedDialog(window, L"询问");
        ASSERT_TRUE(box);
        EXPECT_EQ(BoxText(box), L"升级并没有完成,是否确定要退出升级程序?");
        dialog.state.update_phase = kPhasePlacing;
        Press(box, IDOK);
        second_box = FindOwnedDialog(window, L"提示", 1000) != nullptr;
        stayed = ::IsWindow(window) && FileExists(temp_list);
    });
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(second_box);
}

TEST_F(DialogTest, ConfirmedCloseEndsTheHelperAndDeletesTheList) {
    ASSERT_TRUE(dialog.state.helper_thread.Start(WorkUntilAsked, &dialog.state));
    bool stayed_after_cancel = false;
    const INT_PTR result = Run([&](HWND window) {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        HWND box = FindOwnedDialog(window, L"询问");
        ASSERT_TRUE(box);
        Press(box, IDCANCEL);
        ::Sleep(500);
        stayed_after_cancel = ::IsWindow(window) && FileExists(temp_list);
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        box = FindOwnedDialog(window, L"询问");
        ASSERT_TRUE(box);
        Press(box, IDOK);
        WaitFor([&] { return !::IsWindow(window); });
    });
    EXPECT_TRUE(stayed_after_cancel);
    EXPECT_EQ(result, IDCANCEL);
    // Asked to stop, and ended by itself: never ended from outside.
    EXPECT_EQ(ExitCode(dialog.state.helper_thread), 7u);
    EXPECT_FALSE(FileExists(temp_list));
}

TEST_F(DialogTest, FailedDownloadClosesWithoutAQuestion) {
    ASSERT_TRUE(dialog.state.worker_threads[0].Start(WorkUntilAsked, &dialog.state));
    ASSERT_TRUE(dialog.state.worker_threads[3].Start(WorkUntilAsked, &dialog.state));
    bool asked = true;
    const INT_PTR result = Run([&](HWND window) {
        dialog.state.exit_anyway = 0;
        dialog.state.download_failed = 1;
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        asked = FindOwnedDialog(window, L"提示", 1000) || FindOwnedDialog(window, L"询问", 100);
        WaitFor([&] { return !::IsWindow(window); });
    });
    EXPECT_FALSE(asked);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(ExitCode(dialog.state.worker_threads[0]), 7u);
    EXPECT_EQ(ExitCode(dialog.state.worker_threads[3]), 7u);
    EXPECT_FALSE(dialog.state.worker_threads[1].IsStarted());
    EXPECT_TRUE(FileExists(temp_list));  // nothing deleted on this path
}

TEST_F(DialogTest, ListsIgnoreTheMouseAndTheFrameCannotBeDragged) {
    LRESULT selected = -1;
    LRESULT caption_hit = 0;
    Run([&](HWND window) {
        HWND list = ::GetDlgItem(window, IDC_STATUS_LIST);
        RECT row{};
        row.left = LVIR_BOUNDS;
        ::SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
        const LPARAM point = MAKELPARAM(row.left + 10, (row.top + row.bottom) / 2);
        for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK}) {
            ::SendMessageW(list, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, point);
        }
        selected = ::SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0);
        RECT frame;
        ::GetWindowRect(window, &frame);
        caption_hit = ::SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(frame.left + 40, frame.top + 5));
    });
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(caption_hit, HTCLIENT);
}

TEST_F(DialogTest, SystemMenuOpensTheAboutBox) {
    std::wstring entry;
    std::wstring about_text;
    bool about_closed = false;
    Run([&](HWND window) {
        HMENU menu = ::GetSystemMenu(window, FALSE);
        wchar_t text[64] = {};
        ::GetMenuStringW(menu, IDM_ABOUTBOX, text, 64, MF_BYCOMMAND);
        entry = text;
        ::PostMessageW(window, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
        HWND about = FindOwnedDialog(window, L"关于 Pellwick");
        ASSERT_TRUE(about);
        about_text = BoxText(about);
        Press(about, IDOK);
        about_closed = WaitFor([&] { return !::IsWindow(about); });
    });
    EXPECT_EQ(entry, L"关于 Pellwick(&A)...");
    EXPECT_NE(about_text.find(L"Pellwick，1.0 版"), std::wstring::npos);
    EXPECT_TRUE(about_closed);
}

TEST_F(DialogTest, WorkersReachTheButtonsThroughTheDisplay) {
    bool disabled = false;
    Run([&](HWND window) {
        dialog.Display().EnableButton(IDOK, false);
        disabled = !::IsWindowEnabled(::GetDlgItem(window, IDOK));
    });
    EXPECT_TRUE(disabled);
}

// Another program of the desktop posts the completion timer's message, and
// sends the private message with a pointer of its choosing: the window
// neither completes a run nor reads that pointer.
TEST_F(DialogTest, ForgedMessagesAreIgnored) {
    bool still_open = false;
    LRESULT bar = -1;
    Run([&](HWND window) {
        ::PostMessageW(window, WM_TIMER, 1, 0);
        ::SendMessageW(window, WM_APP + 1, 0x1234, static_cast<LPARAM>(0xDEADBEEF));
        ::Sleep(1500);
        still_open = ::IsWindow(window) && ::IsWindowVisible(window);
        bar = ::SendMessageW(::GetDlgItem(window, IDC_PROGRESS), PBM_GETPOS, 0, 0);
    });
    EXPECT_TRUE(still_open);
    EXPECT_EQ(0, bar) << "the completion steps ran";
}

}  // namespace
