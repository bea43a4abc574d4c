// The about box, reached only through the window's system menu.
#pragma once
#include "framework/dialog.h"

class CAboutDlg : public fw::CDialog {
public:
    CAboutDlg();

protected:
    bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
};
