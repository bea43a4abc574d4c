/*
 * Ends the about box with the pressed button's identifier on OK or Cancel, leaving every other
 * message to the framework.
 */
#include "updater/ui/about_dlg.h"

#include "updater/ui/resource_ids.h"

CAboutDlg::CAboutDlg() : fw::CDialog(IDD_ABOUTBOX) {}

bool CAboutDlg::OnMessage(UINT message, WPARAM wparam, LPARAM, LRESULT& result) {
    if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
        EndDialog(LOWORD(wparam));
        result = 0;
        return true;
    }
    return false;
}
