// The diagnostic log: lines, rotation at its limit, several writers at once,
// the path rules, and a log that cannot be written.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "core/paths.h"
#include "framework/file.h"
#include "framework/handle.h"
#include "framework/lock.h"
#include "framework/text.h"
#include "tests/win/support/scratch.h"
#include "tests/win/support/test_server.h"
#include "updater/app/log.h"
#include "updater/net/download_file.h"

using testing_support::CScratchFolder;
using testing_support::CTestServer;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    EXPECT_EQ(bytes.size(), start) << "the last line is not whole";
    return lines;
}

std::string FileOrEmpty(const std::wstring& path) { return fw::FileExists(path) ? ReadBytes(path) : std::string(); }

const std::regex kLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+\] (.*))");

// What follows the time and the thread, line by line.
std::vector<std::string> Texts(const std::string& bytes) {
    std::vector<std::string> texts;
    for (const auto& line : Lines(bytes)) {
        std::smatch m;
        if (!std::regex_match(line, m, kLine)) {
            ADD_FAILURE() << "not a log line: " << line.substr(0, 120);
            continue;
        }
        texts.push_back(m[1]);
    }
    return texts;
}

class LogTest : public ::testing::Test {
protected:
    void TearDown() override { OpenLog(L""); }
    CScratchFolder folder;
};

TEST_F(LogTest, AppendsOneUtf8LinePerCallAndNothingWithoutAFile) {
    Log(L"before any log: dropped");
    std::wstring path = folder / L"pellwick.log";
    WriteBytes(path, "an earlier run\r\n");
    OpenLog(path);
    EXPECT_EQ(path, LogPath());
    Log(L"request %ls: status %lu, %llu bytes", L"http://h//software//文件.txt", 200ul, 5000000000ull);
    Log(L"two\r\nlines");
    OpenLog(L"");
    Log(L"after the log: dropped");

    std::string bytes = ReadBytes(path);
    ASSERT_EQ(0u, bytes.rfind("an earlier run\r\n", 0)) << "the earlier content was not kept";
    auto texts = Texts(bytes.substr(16));
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ("request http://h//software//\xE6\x96\x87\xE4\xBB\xB6.txt: status 200, 5000000000 bytes", texts[0]);
    EXPECT_EQ("two  lines", texts[1]);
}

// Lines of 1000 bytes with a running number: the rotated file stays within
// the limit, the two files hold every line of the current and the previous
// generation, and a second rotation replaces the first generation.
TEST_F(LogTest, RotatesPastTheLimitKeepingOneGeneration) {
    std::wstring path = folder / L"pellwick.log";
    OpenLog(path);
    const std::wstring padding(960, L'x');
    int n = 0;
    auto write_until = [&](auto done) {
        while (!done()) Log(L"%06d %ls", ++n, padding.c_str());
    };
    write_until([&] { return fw::FileExists(path + L".1"); });
    const int first_rotation = n;
    EXPECT_GT(first_rotation, 1000) << "rotated before 1 MiB";
    std::string old_gen = ReadBytes(path + L".1");
    EXPECT_LE(old_gen.size(), kLogLimit);
    EXPECT_GT(old_gen.size(), kLogLimit - 1100);
    EXPECT_EQ(static_cast<size_t>(first_rotation - 1), Texts(old_gen).size());

    write_until([&] { return Texts(FileOrEmpty(path + L".1")).front().substr(0, 6) != "000001"; });
    auto previous = Texts(ReadBytes(path + L".1"));
    auto current = Texts(ReadBytes(path));
    ASSERT_FALSE(current.empty());
    EXPECT_EQ(first_rotation, std::stoi(previous.front().substr(0, 6)));
    EXPECT_EQ(n - static_cast<int>(current.size()) + 1, std::stoi(current.front().substr(0, 6)));
    EXPECT_EQ(n, std::stoi(current.back().substr(0, 6)));
    EXPECT_EQ(std::stoi(previous.back().substr(0, 6)) + 1, std::stoi(current.front().substr(0, 6)));
}

TEST_F(LogTest, SeveralThreadsWriteWholeLines) {
    std::wstring path = folder / L"pellwick.log";
    OpenLog(path);
    constexpr int kThreads = 5, kLines = 300;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) Log(L"worker %d line %d %ls", t, i, std::wstring(100, L'a' + t).c_str());
        });
    for (auto& w : writers) w.join();
    auto texts = Texts(ReadBytes(path));
    ASSERT_EQ(static_cast<size_t>(kThreads * kLines), texts.size());
    std::vector<int> next(kThreads, 0);
    for (const auto& text : texts) {
        int t = -1;
        std::istringstream(text.substr(7)) >> t;
        ASSERT_TRUE(t >= 0 && t < kThreads) << text;
        std::string expected = "worker " + std::to_string(t) + " line " + std::to_string(next[t]) + " " +
                               std::string(100, static_cast<char>('a' + t));
        EXPECT_EQ(expected, text) << "lines of one thread out of order or mixed";
        ++next[t];
    }
}

template <class Lock>
struct CHeldLock {
    Lock lock;
    fw::CHandle taken{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    fw::CHandle passed{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

template <class Lock>
DWORD WINAPI TakeAndSleep(void* param) {
    auto& held = *static_cast<CHeldLock<Lock>*>(param);
    held.lock.Lock();
    ::SetEvent(held.taken.Get());
    ::Sleep(INFINITE);
    return 0;
}

template <class Lock>
DWORD WINAPI TakeAndRelease(void* param) {
    auto& held = *static_cast<CHeldLock<Lock>*>(param);
    fw::CLockGuard<Lock> hold(held.lock);
    ::SetEvent(held.passed.Get());
    return 0;
}

// After a failed download the dialog ends the other download workers from
// outside; one ended while writing a line must not keep the log's lock, or
// the run's last lines would wait for ever.
TEST(LogLock, AThreadEndedFromOutsideDoesNotKeepIt) {
    static CHeldLock<fw::CKernelLock> held;  // the waiter below may outlive a failing test
    fw::CHandle holder(::CreateThread(nullptr, 0, TakeAndSleep<fw::CKernelLock>, &held, 0, nullptr));
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(held.taken.Get(), 10000));
    ::TerminateThread(holder.Get(), 1);
    ::WaitForSingleObject(holder.Get(), INFINITE);

    fw::CHandle waiter(::CreateThread(nullptr, 0, TakeAndRelease<fw::CKernelLock>, &held, 0, nullptr));
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(held.passed.Get(), 10000));
}

TEST(LogPath, RelativePathsStartAtTheProgramFolder) {
    wchar_t temp[MAX_PATH] = {};
    ::GetEnvironmentVariableW(L"TEMP", temp, MAX_PATH);
    const std::wstring base = L"C:\\Brivanta\\program\\Pellwick";
    const struct {
        const wchar_t* value;
        std::wstring expected;
    } cases[] = {
        {L"", L""},
        {L"pellwick.log", base + L"\\pellwick.log"},
        {L"logs\\pellwick.log", base + L"\\logs\\pellwick.log"},
        {L"D:\\logs\\pellwick.log", L"D:\\logs\\pellwick.log"},
        {L"\\\\it-share\\logs\\pc7.log", L"\\\\it-share\\logs\\pc7.log"},
        {L"%TEMP%\\pellwick.log", std::wstring(temp) + L"\\pellwick.log"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, ResolveLogPath(c.value, base)) << c.value;
}

// A log this user cannot write where it is meant to be (a folder that is
// missing, a folder in its place; a folder IT locked, which Wine does not
// enforce, fails the same open) is kept under its name in the user's own
// folder, which says why; transfers work as ever.
TEST_F(LogTest, AnUnwritableLogIsKeptInTheUsersOwnFolder) {
    CTestServer server;
    server.PutFile(L"software/a.txt", "content");
    ASSERT_TRUE(::CreateDirectoryW((folder / L"folder.log").c_str(), nullptr));
    wchar_t local[MAX_PATH] = {};
    ASSERT_EQ(S_OK, ::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local));
    for (const std::wstring name : {L"missing\\pellwick.log", L"folder.log"}) {
        SCOPED_TRACE(fw::Utf8FromWide(name));
        const std::wstring own = std::wstring(local) + L"\\Pellwick\\" + name.substr(name.rfind(L'\\') + 1);
        ::DeleteFileW(own.c_str());
        OpenLog(folder / name);
        Log(L"kept");
        EXPECT_EQ(own, LogPath());
        EXPECT_EQ(0, DownloadFile(server.UrlOf(L"//software//a.txt"), folder / L"a.txt"));
        EXPECT_EQ("content", ReadBytes(folder / L"a.txt"));
        OpenLog(L"");
        const std::string text = FileOrEmpty(own);
        EXPECT_NE(std::string::npos, text.find("cannot be written by this user")) << text;
        EXPECT_NE(std::string::npos, text.find("] kept")) << text;
        ::DeleteFileW(own.c_str());
    }
    EXPECT_FALSE(fw::PathExists(folder / L"missing"));
}

// The value may come from the server's copy of the settings: a path to the
// suite's own files must never be appended to nor renamed away at the limit.
// Such a path and one on the network behave as an unwritable log.
TEST_F(LogTest, OnlyALocalFileNamedDotLogIsWritten) {
    const std::wstring program = folder / L"Brivanta\\program";
    ASSERT_TRUE(::CreateDirectoryW((folder / L"Brivanta").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW(program.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((program + L"\\Pellwick").c_str(), nullptr));
    const std::string big(static_cast<size_t>(kLogLimit) + 100, 'M');
    for (const wchar_t* name : {L"zentor.exe", L"Tessaly.dll", L"notes.log.txt", L"ward record.logbook"})
        WriteBytes(program + L"\\" + name, big);
    // The 8.3 name of a file whose long name does not end in ".log" may.
    wchar_t short_name[MAX_PATH] = {};
    ASSERT_GT(::GetShortPathNameW((program + L"\\ward record.logbook").c_str(), short_name, MAX_PATH), 0u);
    const std::wstring short_form = short_name;
    ASSERT_EQ(L".log", core::LowerAscii(short_form.substr(short_form.size() - 4)))
        << "no short name ending in .LOG here: " << testing::PrintToString(short_form);
    const std::wstring local = folder.Path().substr(2);  // without the drive
    const std::wstring drive = folder.Path().substr(0, 1);
    const struct {
        const char* name;
        std::wstring value;
        std::wstring written;  // the local file the value would reach
    } cases[] = {
        {"up from the program folder", L"..\\zentor.exe", program + L"\\zentor.exe"},
        {"absolute", program + L"\\Tessaly.dll", program + L"\\Tessaly.dll"},
        {"\".log\" not at the end", program + L"\\notes.log.txt", program + L"\\notes.log.txt"},
        {"a stream of the executable", program + L"\\zentor.exe:x.log", program + L"\\zentor.exe"},
        {"a share", L"\\\\localhost\\" + drive + L"$" + local + L"\\share.log", folder / L"share.log"},
        {"a share, long form", L"\\\\?\\UNC\\localhost\\" + drive + L"$" + local + L"\\unc.log", folder / L"unc.log"},
        {"a share with slashes", L"//localhost/" + drive + L"$" + local + L"\\slashes.log", folder / L"slashes.log"},
        {"two backslashes before a local path", L"\\\\?\\" + folder.Path() + L"\\prefixed.log", folder / L"prefixed.log"},
        {"a file that does not exist yet", program + L"\\new notes.txt", program + L"\\new notes.txt"},
        {"a short name standing for another ending", short_form, program + L"\\ward record.logbook"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool existed = fw::FileExists(c.written);
        OpenLog(ResolveLogPath(c.value, program + L"\\Pellwick"));
        Log(L"%ls", std::wstring(2000, L'x').c_str());
        OpenLog(L"");
        if (existed) {
            EXPECT_TRUE(ReadBytes(c.written) == big) << "changed";
            EXPECT_FALSE(fw::PathExists(c.written + L".1")) << "renamed away";
        } else {
            EXPECT_FALSE(fw::PathExists(c.written)) << "written";
        }
    }

    // Any letter case of the extension will do.
    const std::wstring upper = folder / L"x.LOG";
    OpenLog(upper);
    Log(L"kept");
    OpenLog(L"");
    ASSERT_TRUE(fw::FileExists(upper));
    EXPECT_EQ(std::vector<std::string>{"kept"}, Texts(ReadBytes(upper)));
}

// Every transfer leaves one line with its address, status, bytes and time.
TEST_F(LogTest, EveryTransferIsLogged) {
    CTestServer server;
    server.PutFile(L"software/a.txt", std::string(1234, 'a'));
    std::wstring path = folder / L"pellwick.log";
    OpenLog(path);
    DownloadFile(server.UrlOf(L"//software//a.txt"), folder / L"a.txt");
    DownloadFile(server.UrlOf(L"//software//missing.txt"), folder / L"b.txt");
    OpenLog(L"");
    auto texts = Texts(ReadBytes(path));
    ASSERT_EQ(2u, texts.size());
    const std::string url = fw::Utf8FromWide(server.Url());
    EXPECT_TRUE(std::regex_match(texts[0], std::regex("request " + url + "//software//a\\.txt: status 200, 1234 bytes, \\d+ ms: complete")))
        << texts[0];
    EXPECT_TRUE(std::regex_match(texts[1], std::regex("request " + url + "//software//missing\\.txt: status 404, 0 bytes, \\d+ ms: failed, error status")))
        << texts[1];
}

}  // namespace
