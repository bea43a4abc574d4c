// Update server trees for the tests, made by the publishing tool as hospital
// IT makes them (pellwick-publish.exe of the same build).
#pragma once
#include <string>
#include <vector>

namespace testing_support {

// Runs "pellwick-publish.exe build RELEASE OUT --version TEXT --quiet" plus
// the extra arguments (e.g. "--packages") and waits for it; its exit code.
int PublishRelease(const std::wstring& release_folder, const std::wstring& out_folder, const std::wstring& version,
                   const std::vector<std::wstring>& extra = {});

// Path attributes of the File entries of a list file, in document order;
// {"(not loadable)"} when the engine cannot load it. COM must be set up.
std::vector<std::wstring> ListPaths(const std::wstring& list_file);

}  // namespace testing_support
