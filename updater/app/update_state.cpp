#include "updater/app/update_state.h"

// The update server of the hospital network, by host name over plain HTTP.
// Sites point ServerUrl in Pellwick.ini at their own server.
const wchar_t kDefaultServerUrl[] = L"http://pellwick-update";
const wchar_t kDefaultTitle[] = L"编辑器自动升级程序";

CUpdateState::CUpdateState() : exe_title_name(kDefaultTitle), server_url(kDefaultServerUrl) {}
