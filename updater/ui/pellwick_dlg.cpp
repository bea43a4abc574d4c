/*
 * Runs the updater's main dialog from start to close. OnInitDialog binds the three lists and the
 * progress bar into display_ before creating the driver that receives it, reads settings, probes
 * the installation, and then either stops with a message or starts a one-second start timer. From
 * then on OnMessage routes work: display requests from worker threads come first, then the about
 * box, painting, timers handed to the driver, the OK button and closing. OnClose uses the shared
 * update state to refuse, ask about or carry out an exit, stopping the workers before the dialog
 * ends.
 */
#include "updater/ui/pellwick_dlg.h"

#include <commctrl.h>
#include <string>
#include "updater/app/log.h"
#include "updater/app/settings.h"
#include "updater/driver/probe_installation.h"
#include "updater/net/worker_stop.h"
#include "updater/system/process_control.h"
#include "updater/ui/about_dlg.h"
#include "updater/ui/dialog_timers.h"
#include "updater/ui/display_messages.h"
#include "updater/ui/resource_ids.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);

const wchar_t kCaptionNotice[] = L"提示";
const wchar_t kCaptionQuestion[] = L"询问";
const wchar_t kCloseRefused[] = L"版本需要升级,不允许退出!";
const wchar_t kCloseQuestion[] = L"升级并没有完成,是否确定要退出升级程序?";
const wchar_t kNoUsableDrive[] = L"     更新失败,没有找到可以使用的磁盘.!\r\n\r\n请按确定退出更新程序.";
const wchar_t kNoXmlEngine[] = L"     更新失败,系统缺少XML解析组件.!\r\n\r\n请按确定退出更新程序.";

}  // namespace

CPellwickDlg::CPellwickDlg()
    : fw::CDialog(IDD_PELLWICK_DIALOG),
      icon_(::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME))) {}

BOOL CPellwickDlg::OnInitDialog() {
    logo_top_ = Item(IDC_LOGO_TOP);
    logo_side_ = Item(IDC_LOGO_SIDE);
    status_list_.Attach(Item(IDC_STATUS_LIST));
    time_list_.Attach(Item(IDC_TIME_LIST));
    transfer_list_.Attach(Item(IDC_TRANSFER_LIST));
    progress_ = Item(IDC_PROGRESS);
    // The list handles are read here, so the three Attach calls above must come first. The driver
    // below must be created after this call because it keeps display_.
    display_.Attach(hwnd_, status_list_.Handle(), time_list_.Handle(), transfer_list_.Handle(), progress_);
    driver_ = std::make_unique<CUpdateDriver>(state, display_, hwnd_);

    if (HMENU system_menu = ::GetSystemMenu(hwnd_, FALSE)) {
        wchar_t about[64] = {};
        if (::LoadStringW(::GetModuleHandleW(nullptr), IDS_ABOUTBOX, about, 64) > 0) {
            ::AppendMenuW(system_menu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuW(system_menu, MF_STRING, IDM_ABOUTBOX, about);
        }
    }
    ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));

    const HINSTANCE module = ::GetModuleHandleW(nullptr);
    ::SendMessageW(logo_top_, STM_SETIMAGE, IMAGE_BITMAP,
                   reinterpret_cast<LPARAM>(::LoadImageW(module, MAKEINTRESOURCEW(IDB_BANNER), IMAGE_BITMAP, 0, 0, 0)));
    ::SendMessageW(logo_side_, STM_SETIMAGE, IMAGE_BITMAP,
                   reinterpret_cast<LPARAM>(
                       ::LoadImageW(module, MAKEINTRESOURCEW(IDB_SIDE_PICTURE), IMAGE_BITMAP, 0, 0, 0)));
    SetUpLists();
    // The checker reaches the window through the same display object the driver uses.
    state.checker.display = &display_;

    KillSuiteProcesses();
    // A non-empty URL from the ini file replaces server_url. An empty result keeps the URL already
    // in state.
    const std::wstring configured_url = ReadDialogSettings(state.checker.settings_folder + L"\\Pellwick.ini", state);
    if (!configured_url.empty()) state.server_url = configured_url;
    if (!state.exe_title_name.empty()) ::SetWindowTextW(hwnd_, state.exe_title_name.c_str());

    // Both failure results end the dialog through StopAtStart and return before the start timer is
    // set, so no update sequence begins.
    switch (ProbeInstallation(state, state.server_url, true)) {
    case ProbeResult::kReady:
        break;
    case ProbeResult::kNoUsableDrive:
        StopAtStart(kNoUsableDrive);
        return TRUE;
    case ProbeResult::kNoXmlEngine:
        StopAtStart(kNoXmlEngine);
        return TRUE;
    }
    // WM_TIMER later delivers kTimerStart to the driver's OnTimer, about one second after
    // initialisation.
    if (start_update) StartDialogTimer(hwnd_, kTimerStart, 1000);

    // When visible is 0 the window is hidden and shrunk to zero size. The extended style is
    // replaced wholesale by WS_EX_TOOLWINDOW.
    if (state.visible == 0) {
        ::ShowWindow(hwnd_, SW_HIDE);
        ::SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
        ::MoveWindow(hwnd_, 0, 0, 0, 0, FALSE);
    }
    return TRUE;
}

void CPellwickDlg::SetUpLists() {
    struct ListLayout {
        const CNoSelectListCtrl& list;
        int label_width;
        int value_width;
        int rows;
        const wchar_t* labels[4];
    };
    // Only the first rows entries of labels are read. The unlisted trailing labels of the time and
    // transfer lists are null but never reached. The status list's fourth row starts with an empty
    // label.
    const ListLayout layouts[] = {
        {status_list_, 160, 400, 4, {L"本机版本:", L"服务器版本:", L"状态:", L""}},
        {time_list_, 100, 500, 3, {L"已用时间:", L"剩余时间:", L"下载速度:"}},
        {transfer_list_, 100, 500, 2, {L"已传送:", L"剩余:"}},
    };
    for (const ListLayout& layout : layouts) {
        layout.list.SetBkColor(kWhite);
        layout.list.InsertColumn(0, L"信息1", layout.label_width);
        layout.list.InsertColumn(1, L"信息2", layout.value_width);
        for (int row = 0; row < layout.rows; ++row) layout.list.InsertRow(row, layout.labels[row]);
    }
    // Rows 0 and 1 of the status list hold the local and server versions; their value column
    // starts out empty.
    status_list_.SetItemText(0, 1, L"");
    status_list_.SetItemText(1, 1, L"");
}

bool CPellwickDlg::OnMessage(UINT message, WPARAM wparam, LPARAM, LRESULT& result) {
    // Requests posted by the display are consumed before the switch, so they never fall through to
    // the other handlers.
    if (HandleDisplayMessage(hwnd_, message, display_.Requests())) return true;
    switch (message) {
    case WM_SYSCOMMAND:
        // The low four bits of a WM_SYSCOMMAND code are used by the system, so the value is masked
        // before it is compared with the menu id.
        if ((wparam & 0xFFF0) != IDM_ABOUTBOX) return false;
        CAboutDlg().DoModal(hwnd_);
        return true;
    case WM_PAINT:
        OnPaint();
        return true;
    case WM_QUERYDRAGICON:
        result = reinterpret_cast<LRESULT>(icon_);
        return true;
    case WM_TIMER:
        // Only a timer of ours that runs: another program may post one.
        if (IsDialogTimerRunning(wparam)) driver_->OnTimer(wparam);
        // Returning false lets the framework's default handling also see every timer.
        return false;
    case WM_COMMAND:
        if (LOWORD(wparam) != IDOK) return false;
        driver_->OnStartUpdate();
        return true;
    case WM_CLOSE:
        OnClose();
        return true;
    case WM_NCHITTEST:
        // Neither the caption nor the border reacts to the mouse: the window
        // can be neither moved nor resized.
        result = HTCLIENT;
        return true;
    // Any non-client click that still arrives is swallowed, so no move or size loop can start.
    case WM_NCLBUTTONDOWN:
        return true;
    default:
        return false;
    }
}

void CPellwickDlg::OnPaint() {
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(hwnd_, &paint);
    RECT client;
    ::GetClientRect(hwnd_, &client);
    if (::IsIconic(hwnd_)) {
        ::SendMessageW(hwnd_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        // The icon is centred in the client area. For example, a width of 160 and a 32-pixel icon
        // give x = (160 - 32 + 1) / 2 = 64.
        const int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
        const int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
        ::DrawIcon(dc, x, y, icon_);
    } else {
        // The brush is created and deleted on each paint, so no GDI handle outlives the call.
        HBRUSH white = ::CreateSolidBrush(kWhite);
        ::FillRect(dc, &client, white);
        ::DeleteObject(white);
    }
    ::EndPaint(hwnd_, &paint);
}

void CPellwickDlg::OnClose() {
    if (state.download_failed) {
        // The failing worker has told the user already.
        StopWorkers(state);
        EndDialog(IDCANCEL);
        return;
    }
    // Closing is refused while files are being placed, or whenever exit_anyway is 0.
    if (state.update_phase == kPhasePlacing || state.exit_anyway == 0) {
        ::MessageBoxW(hwnd_, kCloseRefused, kCaptionNotice, MB_ICONQUESTION | MB_OK);
        return;
    }
    // Only exit_anyway == 1 asks for confirmation. Other non-zero values close without asking.
    if (state.exit_anyway == 1 &&
        ::MessageBoxW(hwnd_, kCloseQuestion, kCaptionQuestion, MB_ICONQUESTION | MB_OKCANCEL) != IDOK) {
        return;
    }
    // Placing began while the question was open.
    if (state.update_phase == kPhasePlacing) return;
    Log(L"outcome: cancelled by the user");
    StopWorkers(state);
    // The temporary list file is removed only if a path was recorded.
    if (!state.temp_list_file.empty()) ::DeleteFileW(state.temp_list_file.c_str());
    // The three timers are stopped so that no late tick reaches the driver while the dialog ends.
    for (UINT timer : {kTimerComplete, kTimerWaitPlacing, kTimerStart}) StopDialogTimer(hwnd_, timer);
    // Ends this process too when it runs under that name.
    TerminateProcessesNamed({L"pellwick.exe"});
    EndDialog(IDCANCEL);
}

// Used only from initialisation, before any worker or timer has started, so nothing needs stopping
// here.
void CPellwickDlg::StopAtStart(const wchar_t* text) {
    Log(L"outcome: stopped before the update: %ls", text);
    ::MessageBoxW(hwnd_, text, kCaptionNotice, MB_ICONERROR | MB_OK);
    EndDialog(IDCANCEL);
}
