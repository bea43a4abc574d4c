#include "tools/publish/command_line.h"

#include "core/release_manifest.h"
#include "tools/publish/file_paths.h"

namespace publish {

namespace {

// Whole days from 1 to the desktops' own bound; 0 for anything else.
int DaysOf(const std::wstring& text) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of(L"0123456789") != std::wstring::npos) return 0;
    const int days = std::stoi(text);
    return days <= core::kMaxValidDays ? days : 0;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::wstring>& arguments, CCommandLine& line, std::wstring& error) {
    if (arguments.empty()) {
        error = L"no command";
        return false;
    }
    line.command = arguments[0];
    if (line.command == L"--help" || line.command == L"-h") line.command = L"help";
    if (line.command != L"build" && line.command != L"verify" && line.command != L"keygen" &&
        line.command != L"help") {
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
        // An empty key file name must not read as "no key".
        auto take_file = [&](std::filesystem::path& file) {
            if (!take_value()) return false;
            if (value.empty()) {
                error = argument + L" needs a file";
                return false;
            }
            file = FsPath(value);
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
        } else if (build && argument == L"--sign") {
            if (!take_file(line.signing_key)) return false;
        } else if (build && argument == L"--valid-days") {
            if (!take_value()) return false;
            line.valid_days = DaysOf(value);
            if (!line.valid_days) {
                error = L"--valid-days takes a whole number of days from 1 to " + std::to_wstring(core::kMaxValidDays);
                return false;
            }
        } else if (line.command == L"verify" && argument == L"--key") {
            if (!take_file(line.release_keys)) return false;
        } else if (argument.size() > 1 && argument[0] == L'-') {
            error = L"unknown option \"" + arguments[i] + L"\" for " + line.command;
            return false;
        } else {
            line.operands.push_back(FsPath(argument));
        }
    }
    const size_t wanted = line.command == L"build" ? 2 : line.command == L"help" ? 0 : 1;
    if (line.operands.size() != wanted) {
        error = line.command + L" takes " + std::to_wstring(wanted) + L" folder(s), got " +
                std::to_wstring(line.operands.size());
        return false;
    }
    if (line.command == L"build" && !line.has_version) {
        error = L"build needs --version TEXT";
        return false;
    }
    if (line.valid_days && line.signing_key.empty()) {
        error = L"--valid-days needs --sign: only a signed release has an expiry";
        return false;
    }
    if (!line.signing_key.empty() && !line.valid_days) line.valid_days = kDefaultValidDays;
    return true;
}

}  // namespace publish
