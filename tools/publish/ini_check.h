// The server copy of the settings file: the updater takes it over only when
// it holds a non-empty `ServerUrl` in section "Update".
#pragma once
#include <string>

namespace publish {

// The value as the system's profile reading finds it: section and key names
// in any case, blanks around the value dropped, one pair of quotes removed.
// Empty when there is none.
std::wstring IniServerUrl(const std::string& bytes);

}  // namespace publish
