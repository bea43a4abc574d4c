// The one exception of the tool: a file or folder that cannot be read or
// written. The command's entry point turns it into exit code 3.
#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>

namespace publish {

class CIoError : public std::runtime_error {
public:
    CIoError(const std::filesystem::path& path, const std::string& what)
        : std::runtime_error(what), file_path(path) {}
    std::filesystem::path file_path;
};

}  // namespace publish
