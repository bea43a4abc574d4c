// Resource and control ids of Pellwick.exe, shared by the resource script and
// the code (plain defines: the resource compiler reads this file too).
#pragma once

#define IDR_MAINFRAME 128
#define IDB_BANNER 131
#define IDB_SIDE_PICTURE 132
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_PELLWICK_DIALOG 102

#define IDC_LOGO_TOP 1000
#define IDC_LOGO_SIDE 1001
#define IDC_PROGRESS 1004
#define IDC_TIME_LIST 1005
#define IDC_TRANSFER_LIST 1006
#define IDC_STATUS_LIST 1007

#define IDM_ABOUTBOX 0x0010
