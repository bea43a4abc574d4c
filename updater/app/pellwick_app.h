// The application object of the updater: start-up, single instance, the
// start-up server check, and the end of the run.
#pragma once
#include <string>
#include "framework/app.h"
#include "updater/app/update_checker.h"

class CPellwickApp : public fw::CWinAppBase {
public:
    BOOL InitInstance() override;
    int ExitInstance() override;
    // An error box, where the settings ask for error notices.
    void ReportUnhandled(const std::wstring& description) override;

    CUpdateChecker checker;
    std::wstring server_url;

private:
    // The exit code of "/check"; -1 for an update run.
    int check_result_ = -1;
};
