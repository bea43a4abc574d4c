// The one application object of Pellwick.exe, constructed at load time.
#include "updater/app/pellwick_app.h"

CPellwickApp theApp;
