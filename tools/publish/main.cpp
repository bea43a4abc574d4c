// pellwick-publish: makes the update server's content from a suite release
// and checks a published tree. See usage.cpp for the commands.
#include <exception>
#include <string>
#include <vector>

#include "tools/publish/command_line.h"
#include "tools/publish/exit_codes.h"
#include "tools/publish/file_paths.h"
#include "tools/publish/interruption.h"
#include "tools/publish/io_error.h"
#include "tools/publish/messages.h"
#include "tools/publish/publish_build.h"
#include "tools/publish/publish_keygen.h"
#include "tools/publish/publish_verify.h"
#include "tools/publish/usage.h"
#include "tools/publish/utf8_text.h"

namespace {

int Run(const std::vector<std::wstring>& arguments) {
    using namespace publish;
    CCommandLine line;
    std::wstring error;
    if (!ParseCommandLine(arguments, line, error)) {
        PrintError(error);
        PrintOwnText(UsageSynopsis(), true);
        return kExitUsage;
    }
    if (line.command == L"help") {
        PrintOwnText(UsageText(), false);
        return kExitOk;
    }
    try {
        if (line.command == L"keygen") return RunKeygen(line);
        return line.command == L"build" ? RunBuild(line) : RunVerify(line);
    } catch (const CInterrupted& interrupted) {
        PrintError(L"interrupted; nothing was published and the temporary files are removed");
        return 128 + interrupted.signal;
    } catch (const CIoError& failure) {
        PrintError(DisplayPath(failure.file_path) + L": " + WideFromUtf8(failure.what()) +
                   (line.command == L"build" ? L"; nothing was published" : L""));
        return kExitIo;
    } catch (const std::filesystem::filesystem_error& failure) {
        PrintError(DisplayPath(failure.path1()) + L": " + WideFromUtf8(failure.what()));
        return kExitIo;
    } catch (const std::exception& failure) {
        PrintError(WideFromUtf8(failure.what()));
        return kExitIo;
    }
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    return Run(std::vector<std::wstring>(argv + 1, argv + argc));
}
#else
int main(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) {
        std::wstring argument;
        if (!publish::DecodeUtf8(argv[i], argument)) {
            publish::PrintError(L"argument " + std::to_wstring(i) + L" is not UTF-8");
            return publish::kExitUsage;
        }
        arguments.push_back(argument);
    }
    return Run(arguments);
}
#endif
