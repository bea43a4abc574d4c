// The update server's address as the settings give it, made ready for the
// paths that are appended to it.
#pragma once
#include <string>

namespace core {

// Puts "http://" in front of an address that does not carry it anywhere.
// An empty address is the caller's to replace with the default first.
std::wstring NormaliseServerUrl(const std::wstring& url);

// Appends "//" unless the address already ends in a separated part: it ends
// in "//", or the part after its last dot holds "//" or "\". Paths
// starting with "software//" are appended to the result directly, and a
// completed address stays as it is, so applying this twice changes nothing.
// An address without a dot is judged by its part after the first "://"
// (the whole address when it has none): the scheme alone does not complete
// it, so "http://updates" becomes "http://updates//" rather than running the
// host name into the path.
std::wstring CompleteServerUrl(const std::wstring& url);

}  // namespace core
