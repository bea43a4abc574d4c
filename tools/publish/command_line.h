// The command line of the tool.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace publish {

struct CCommandLine {
    std::wstring command;  // "build", "verify", "keygen" or "help"
    std::vector<std::filesystem::path> operands;
    std::wstring version;
    bool has_version = false;
    std::filesystem::path core_patterns;
    std::filesystem::path ini;
    bool packages = false;
    bool quiet = false;
    std::filesystem::path signing_key;   // build --sign
    int valid_days = 0;                  // build --valid-days; kDefaultValidDays with --sign alone
    std::filesystem::path release_keys;  // verify --key
};

// A signed release always expires (desktops refuse one that never does):
// this many days after its build unless --valid-days says otherwise.
constexpr int kDefaultValidDays = 30;

// False with a message on a usage error.
bool ParseCommandLine(const std::vector<std::wstring>& arguments, CCommandLine& line, std::wstring& error);

}  // namespace publish
