// The last net for exceptions: the entry point's run and the worker-thread
// start end in order and hand the failure to the application object.
#include <gtest/gtest.h>

#include <windows.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "framework/app.h"
#include "framework/com.h"
#include "framework/file.h"
#include "framework/text.h"
#include "framework/thread.h"
#include "framework/unhandled.h"
#include "tests/win/support/scratch.h"
#include "updater/app/pellwick_app.h"

using testing_support::CScratchFolder;
using testing_support::WriteBytes;

namespace {

// Checks that fw::CWinAppBase::Run and fw::CWorkerThread catch whatever escapes the application or
// a thread procedure. Each ends with a failure code and hands exactly one description to the
// application's ReportUnhandled. CRecordingApp throws in InitInstance or ExitInstance as its
// Throws value says, counts ExitInstance calls and keeps every report. In the worker-thread test a
// CRecordingApp only has to exist, because the thread procedure is passed nullptr and still the
// report reaches it. The last test calls CPellwickApp's ReportUnhandled directly, while a helper
// thread answers any dialog that appears.
enum class Throws { kNothing, kInInit, kInExit };

class CRecordingApp : public fw::CWinAppBase {
public:
    explicit CRecordingApp(Throws throws = Throws::kNothing) : throws_(throws) {}
    BOOL InitInstance() override {
        if (throws_ == Throws::kInInit) throw fw::CFileError(ERROR_DISK_FULL, L"E:\\Pellwick\\Pellwick2.ini");
        // Returning FALSE without a throw still leads Run to ExitInstance, whose 7 becomes Run's
        // result in the first case.
        return FALSE;
    }
    int ExitInstance() override {
        // The call is counted before any throw, so a throwing ExitInstance still counts as one
        // exit.
        ++exits;
        if (throws_ == Throws::kInExit) throw fw::CComError(E_FAIL, "closing");
        return 7;
    }
    void ReportUnhandled(const std::wstring& description) override { reports.push_back(description); }

    int exits = 0;
    std::vector<std::wstring> reports;

private:
    Throws throws_;
};

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

TEST(UnhandledTest, TheRunEndsInOrderAndTellsTheApplication) {
    struct Case {
        const char* what;
        Throws throws;
        int code;
        const wchar_t* told;  // part of the one report; null: no report
    };
    // A throw in either place gives fw::kProgramFailed. The report names a CFileError's file, and
    // it shows E_FAIL as 0x80004005 for a CComError.
    const Case cases[] = {
        {"nothing raised", Throws::kNothing, 7, nullptr},
        {"a file error in InitInstance", Throws::kInInit, fw::kProgramFailed, L"E:\\Pellwick\\Pellwick2.ini"},
        {"a COM error in ExitInstance", Throws::kInExit, fw::kProgramFailed, L"0x80004005"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRecordingApp app(c.throws);
        EXPECT_EQ(c.code, app.Run());
        EXPECT_EQ(1, app.exits) << "ExitInstance runs on every path";
        if (!c.told) {
            EXPECT_TRUE(app.reports.empty());
            continue;
        }
        ASSERT_EQ(1u, app.reports.size());
        EXPECT_TRUE(Contains(app.reports[0], c.told)) << fw::AnsiFromWide(app.reports[0]);
    }
}

// Each procedure fits fw::ThreadProc. A plain return becomes the exit code, and any throw becomes
// fw::kThreadFailed.
UINT ReturnsFive(void*) { return 5; }
UINT RaisesFileError(void*) { throw fw::CFileError(ERROR_WRITE_FAULT, L"C:\\work\\a.dll"); }
// E_OUTOFMEMORY is 0x8007000E, the text this case's report must contain.
UINT RaisesComError(void*) { throw fw::CComError(E_OUTOFMEMORY); }
UINT RaisesSomethingElse(void*) { throw 42; }

TEST(UnhandledTest, AWorkerThreadEndsWithAFailureCodeAndTellsTheApplication) {
    struct Case {
        const char* what;
        fw::ThreadProc proc;
        DWORD code;
        const wchar_t* told;
    };
    const Case cases[] = {
        {"returns", ReturnsFive, 5, nullptr},
        {"file error", RaisesFileError, fw::kThreadFailed, L"C:\\work\\a.dll"},
        {"COM error", RaisesComError, fw::kThreadFailed, L"0x8007000E"},
        {"anything else", RaisesSomethingElse, fw::kThreadFailed, L"未知错误"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRecordingApp app;
        fw::CWorkerThread thread;
        ASSERT_TRUE(thread.Start(c.proc, nullptr));
        // Waits at most 10000 ms, so a hung thread fails the test instead of blocking it.
        ASSERT_EQ(WAIT_OBJECT_0, thread.Wait(10000));
        EXPECT_EQ(c.code, thread.ExitCode());
        if (!c.told) {
            EXPECT_TRUE(app.reports.empty());
            continue;
        }
        ASSERT_EQ(1u, app.reports.size());
        EXPECT_TRUE(Contains(app.reports[0], c.told)) << fw::AnsiFromWide(app.reports[0]);
    }
}

// Pellwick tells of the failure with an error box only where the settings
// ask for error notices; anything else would stop an unattended run.
TEST(UnhandledTest, PellwickShowsAnErrorBoxOnlyForErrorNotices) {
    CScratchFolder folder;
    const std::wstring description = L"文件操作失败(错误代码 112):E:\\x.ini";
    // NeedWarning is written for 0 to 4 and -1, and only 2 and 3 are expected to bring a box.
    for (int need_warning : {0, 1, 2, 3, 4, -1}) {
        SCOPED_TRACE(need_warning);
        WriteBytes(folder / L"Pellwick.ini", "[Update]\r\nNeedWarning=" + std::to_string(need_warning) + "\r\n");
        CPellwickApp app;
        app.checker.settings_folder = folder.Path();

        // Answers the box, if one comes, and keeps its caption and text.
        std::atomic<bool> done{false};
        std::wstring caption, text;
        std::thread answerer([&] {
            while (!done) {
                // #32770 is the dialog class a message box uses, and the first such window found
                // is taken as the box.
                HWND box = ::FindWindowW(L"#32770", nullptr);
                if (box) {
                    wchar_t buffer[512] = {};
                    ::GetWindowTextW(box, buffer, 512);
                    caption = buffer;
                    ::GetDlgItemTextW(box, 0xFFFF, buffer, 512);
                    // Item 0xFFFF is the static control that holds a message box's text.
                    text = buffer;
                    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
                    return;
                }
                ::Sleep(50);
            }
        });
        // While a box is up, this call blocks until the answerer posts IDOK. With no box, it
        // returns and done stops the polling.
        app.ReportUnhandled(description);
        done = true;
        answerer.join();

        if (need_warning == 2 || need_warning == 3) {
            EXPECT_EQ(L"错误", caption);
            EXPECT_TRUE(Contains(text, description)) << fw::AnsiFromWide(text);
        } else {
            EXPECT_TRUE(caption.empty()) << "a box came";
        }
    }
}

}  // namespace
