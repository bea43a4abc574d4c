// The command line of the service stub: which of its switches decides.
#pragma once
#include <string>

namespace core {

enum class StubSwitch { kNone, kRegServer, kUnregServer, kRegServerPerUser, kUnregServerPerUser, kService };

// Every word introduced by '-' or '/' and running to the next blank is
// compared, without regard to case, with the five switch names; the first
// that matches decides and the rest of the line is ignored. kNone when no
// word matches (the "-nodefault" of the registered command line, the switch
// COM adds when it starts a server, or nothing at all).
StubSwitch FindStubSwitch(const std::wstring& command_line);

}  // namespace core
