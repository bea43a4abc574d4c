#include "tools/publish/command_line.h"

#include "tools/publish/file_paths.h"

namespace publish {

bool ParseCommandLine(const std::vector<std::wstring>& arguments, CCommandLine& line, std::wstring& error) {
    if (arguments.empty()) {
        error = L"no command";
        return false;
    }
    line.command = arguments[0];
    if (line.command == L"--help" || line.command == L"-h") line.command = L"help";
    if (line.command != L"build" && line.command != L"verify" && line.command != L"help") {
        error = L"unknown command \"" + line.command + L"\"";
        return false;
    }
    for (size_t i = 1; i < arguments.size(); ++i) {
        std::wstring argument = arguments[i];
        std::wstring value;
        bool has_value = false;
        if (argument.compare(0, 2, L"--") == 0) {
            const size_t equals = argument.find(L'=');
            if (equals != std::wstring::npos) {
                value = argument.substr(equals + 1);
                argument.resize(equals);
                has_value = true;
            }
        }
        auto take_value = [&]() {
            if (has_value) return true;
            if (i + 1 >= arguments.size()) {
                error = argument + L" needs a value";
                return false;
            }
            value = arguments[++i];
            return true;
        };
        const bool build = line.command == L"build";
        if (argument == L"--quiet" && !has_value) {
            line.quiet = true;
        } else if (build && argument == L"--packages" && !has_value) {
            line.packages = true;
        } else if (build && argument == L"--version") {
            if (!take_value()) return false;
            line.version = value;
            line.has_version = true;
        } else if (build && argument == L"--core") {
            if (!take_value()) return false;
            line.core_patterns = FsPath(value);
        } else if (build && argument == L"--ini") {
            if (!take_value()) return false;
            line.ini = FsPath(value);
        } else if (argument.size() > 1 && argument[0] == L'-') {
            error = L"unknown option \"" + arguments[i] + L"\" for " + line.command;
            return false;
        } else {
            line.operands.push_back(FsPath(argument));
        }
    }
    const size_t wanted = line.command == L"build" ? 2 : line.command == L"verify" ? 1 : 0;
    if (line.operands.size() != wanted) {
        error = line.command + L" takes " + std::to_wstring(wanted) + L" folder(s), got " +
                std::to_wstring(line.operands.size());
        return false;
    }
    if (line.command == L"build" && !line.has_version) {
        error = L"build needs --version TEXT";
        return false;
    }
    return true;
}

}  // namespace publish
