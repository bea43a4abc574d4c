/*
 * Makes Unix-side changes from inside a Wine program. UnixPath turns a Windows path into a Unix
 * one through Wine's kernel32 export, StartUnixProgram runs ln, chown or rm on that path, and
 * WaitUntil polls the Windows view until the change shows, because Wine does not report when the
 * program ends. CMappedDrive adds its drive letter's dosdevices entry in the constructor and
 * removes it in the destructor, and each waits until the drive root appears or is gone.
 */
#include "tests/win/support/unix_links.h"

#include <windows.h>
#include <cwctype>
#include <functional>
#include <stdexcept>
#include "framework/handle.h"

namespace testing_support {

namespace {

// Starts a Unix program; Wine does not report its end, so the caller polls
// for the program's effect.
void StartUnixProgram(const std::string& command_line) {
    // Each char becomes one wide char, so only an ASCII command line carries over unchanged.
    std::wstring line(command_line.begin(), command_line.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // The line is passed through a mutable buffer because CreateProcessW may write into its
    // command line argument.
    if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        throw std::runtime_error("cannot start " + command_line);
    // Both handles are held by fw::CHandle and the function then returns; nothing waits on the
    // process.
    fw::CHandle process(info.hProcess);
    fw::CHandle thread(info.hThread);
}

// Asks done() up to 200 times, 50 ms apart, so about ten seconds, then asks once more after the
// last sleep.
bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
        if (done()) return true;
        ::Sleep(50);
    }
    return done();
}

// Any readable attributes count, so a file, a folder or a drive root all exist.
bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

std::string UnixPath(const std::wstring& path) {
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    // The export is looked up at run time because it exists only under Wine; outside Wine the
    // lookup yields null and the next check throws.
    FARPROC found = ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name");
    auto unix_file_name = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(found));
    if (!unix_file_name) throw std::runtime_error("not running under Wine");
    char* name = unix_file_name(path.c_str());
    if (!name) throw std::runtime_error("no Unix path");
    // The name comes from the process heap, so it is copied before the HeapFree.
    std::string result(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return result;
}

void MakeFolderLink(const std::wstring& link, const std::wstring& target) {
    std::string unix_link = UnixPath(link);
    StartUnixProgram("/bin/ln -s " + UnixPath(target) + " " + unix_link);
    // Waits for the reparse-point attribute, not only for the path, because Wine shows a Unix
    // folder link with that attribute.
    if (!WaitUntil([&] {
            DWORD attributes = ::GetFileAttributesW(link.c_str());
            return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
        }))
        throw std::runtime_error("the link did not appear");
}

void GiveToAnotherAccount(const std::wstring& path, const std::function<bool()>& seen) {
    StartUnixProgram("/bin/chown -R 4242:4242 \"" + UnixPath(path) + "\"");
    if (!WaitUntil(seen)) throw std::runtime_error("the other owner did not show");
}

CMappedDrive::CMappedDrive(wchar_t letter, const std::wstring& folder) : letter_(std::towupper(letter)) {
    // A letter already in use is refused before anything is linked, so the destructor never
    // removes an entry it did not make.
    if (Exists(Root())) throw std::runtime_error("the drive letter is in use");
    // The drive C: root's Unix path ends in "dosdevices/c:/".
    const std::string c_root = UnixPath(L"C:\\");
    // Example: ".../dosdevices/c:/" loses its last three characters to ".../dosdevices/", and
    // letter X then gives ".../dosdevices/x:".
    device_ = c_root.substr(0, c_root.size() - 3) + static_cast<char>(std::towlower(letter_)) + ":";
    StartUnixProgram("/bin/ln -s " + UnixPath(folder) + " " + device_);
    if (!WaitUntil([&] { return Exists(Root()); })) throw std::runtime_error("the drive did not appear");
}

CMappedDrive::~CMappedDrive() {
    // A destructor must not throw, so a failure to start rm or a drive that stays is ignored.
    try {
        StartUnixProgram("/bin/rm -f " + device_);
        WaitUntil([&] { return !Exists(Root()); });
    } catch (const std::exception&) {
        // The prefix is a copy for this test program; a leftover drive dies with it.
    }
}

}  // namespace testing_support
