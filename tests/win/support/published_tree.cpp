#include "tests/win/support/published_tree.h"

#include <windows.h>
#include "core/paths.h"
#include "framework/handle.h"
#include "updater/lists/list_document.h"

namespace testing_support {

namespace {

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// The test programs live in build/<config>/tests, the tool in build/<config>/bin.
std::wstring PublishTool() {
    wchar_t module[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    return core::CutAtLastBackslash(core::CutAtLastBackslash(module)) + L"\\bin\\pellwick-publish.exe";
}

}  // namespace

int PublishRelease(const std::wstring& release_folder, const std::wstring& out_folder, const std::wstring& version,
                   const std::vector<std::wstring>& extra) {
    std::wstring command = Quoted(PublishTool()) + L" build " + Quoted(release_folder) + L" " + Quoted(out_folder) +
                           L" --version " + Quoted(version) + L" --quiet";
    for (const auto& argument : extra) command += L" " + argument;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring line = command;
    if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                          &info))
        return -1;
    fw::CHandle process(info.hProcess);
    fw::CHandle thread(info.hThread);
    ::WaitForSingleObject(process.Get(), INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.Get(), &code);
    return static_cast<int>(code);
}

std::vector<std::wstring> ListPaths(const std::wstring& list_file) {
    auto doc = CreateListDocument();
    if (!LoadListDocument(doc.Get(), list_file)) return {L"(not loadable)"};
    std::vector<std::wstring> paths;
    auto nodes = FileElements(doc.Get());
    for (long i = 0, n = NodeCount(nodes.Get()); i < n; ++i) {
        std::wstring path;
        GetStringAttribute(AsElement(NodeAt(nodes.Get(), i).Get()).Get(), L"Path", path);
        paths.push_back(path);
    }
    return paths;
}

}  // namespace testing_support
