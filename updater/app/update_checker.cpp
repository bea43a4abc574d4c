#include "updater/app/update_checker.h"

#include "updater/app/settings.h"

CUpdateChecker::CUpdateChecker() : settings_folder(ProgramFolder()) {}
