// DownloadFile through the real WinINet against the bench's test HTTP server.
#include <gtest/gtest.h>

#include <windows.h>
#include <atomic>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "core/file_proof.h"
#include "framework/file.h"
#include "framework/handle.h"
#include "tests/win/support/scratch.h"
#include "tests/win/support/test_server.h"
#include "updater/net/download_file.h"
#include "updater/net/internet_handle.h"

using testing_support::CScratchFolder;
using testing_support::CTestServer;
using testing_support::LoggedRequest;
using testing_support::ReadBytes;
using testing_support::ServerRule;
using testing_support::WriteBytes;
using testing_support::Pattern;
using testing_support::Entries;

namespace {

const std::string kOldContent = "the file that stood here before";

class DownloadFileTest : public ::testing::Test {
protected:
    // Puts bytes on the server at /dl/<name>; returns the URL with doubled
    // slashes, as the updater builds its URLs.
    std::wstring Serve(const std::wstring& name, const std::string& bytes) {
        server.PutFile(L"dl/" + name, bytes);
        return server.UrlOf(L"//dl//" + name);
    }

    CTestServer server;
    CScratchFolder local;
};

struct BodyCase {
    const wchar_t* name;
    size_t size;
    bool existing;  // a stale file stands at the target before the call
};

TEST_F(DownloadFileTest, StoresTheWholeBodyByteForByte) {
    const BodyCase cases[] = {
        {L"empty.bin", 0, false},
        {L"one-byte.bin", 1, true},
        {L"two-whole-chunks.bin", 2 * 16384, false},
        {L"several-chunks.bin", 5 * 16384 + 123, true},
    };
    unsigned seed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes");
        std::string body = Pattern(c.size, ++seed);
        std::wstring target = local / c.name;
        if (c.existing) WriteBytes(target, kOldContent);

        EXPECT_EQ(0, DownloadFile(Serve(c.name, body), target));
        ASSERT_TRUE(fw::FileExists(target));
        EXPECT_TRUE(ReadBytes(target) == body) << "content differs";
    }
    std::set<std::wstring> expected;
    for (const auto& c : cases) expected.insert(c.name);
    EXPECT_EQ(expected, Entries(local.Path())) << "only the targets, nothing beside them";
}

struct FailureCase {
    const char* what;
    std::optional<ServerRule> rule;  // on /dl/<file>
    bool file_on_server;
    const wchar_t* url;  // instead of the served file's URL
};

// Whatever stood at the target stays as it was, and nothing is left beside it.
TEST_F(DownloadFileTest, AFailedTransferLeavesTheTargetAsItWas) {
    ServerRule busy = ServerRule::Status(503);
    busy.body = "<html><body>busy</body></html>";
    const size_t size = 100000;  // several chunks
    const FailureCase cases[] = {
        {"404 for a missing file", std::nullopt, false, nullptr},
        {"400", ServerRule::Status(400), true, nullptr},
        {"500", ServerRule::Status(500), true, nullptr},
        {"503 with a body", busy, true, nullptr},
        {"closed before the status line", ServerRule::Drop(), true, nullptr},
        {"cut after the headers", ServerRule::CutAfter(0), true, nullptr},
        {"cut part-way", ServerRule::CutAfter(40000), true, nullptr},
        {"body shorter than declared", ServerRule::DeclaredLength(size + 1000), true, nullptr},
        // Nothing listens on port 1 of the loopback address.
        {"refused connection", std::nullopt, false, L"http://127.0.0.1:1/dl/x.bin"},
    };
    int n = 0;
    for (const auto& c : cases) {
        for (bool existing : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (existing ? ", existing target" : ", no target"));
            std::wstring name = L"f" + std::to_wstring(++n) + L".bin";
            std::wstring url = c.url ? c.url : server.UrlOf(L"//dl//" + name);
            if (c.file_on_server) Serve(name, Pattern(size, n));
            if (c.rule) server.SetRule(L"/dl/" + name, *c.rule);
            std::wstring target = local / name;
            if (existing) WriteBytes(target, kOldContent);

            EXPECT_EQ(-1, DownloadFile(url, target));
            if (existing) {
                EXPECT_EQ(std::set<std::wstring>{name}, Entries(local.Path()));
                EXPECT_TRUE(ReadBytes(target) == kOldContent) << "the old content was replaced";
            } else {
                EXPECT_EQ(std::set<std::wstring>{}, Entries(local.Path()));
            }
            ::DeleteFileW(target.c_str());
        }
    }
}

// A transfer checked against its list entry: only the listed file is put in
// place; anything else leaves the target as it was and no file beside it.
TEST_F(DownloadFileTest, ACheckedTransferPlacesOnlyTheListedFile) {
    const std::string listed = Pattern(40000, 7);
    std::string same_length = listed;
    same_length[20000] ^= 0x40;
    const std::wstring length = std::to_wstring(listed.size());
    const std::wstring digest = core::DigestText(core::Md5Of(listed.data(), listed.size()));
    struct {
        const char* what;
        std::string served;
        std::optional<std::wstring> length, md5;
        int result;
    } cases[] = {
        {"the listed file", listed, length, digest, 0},
        {"other content of the same length", same_length, length, digest, -1},
        {"one byte short", listed.substr(1), length, digest, -1},
        {"longer than listed", listed + "x", length, digest, -1},
        // Stopped at the listed length, long before the body ends.
        {"far longer than listed", listed + Pattern(3000000, 8), length, digest, -1},
        {"no Length, other content", same_length, std::nullopt, digest, -1},
        {"no MD5, other content of the listed length", same_length, length, std::nullopt, 0},
        {"no MD5, longer", listed + "x", length, std::nullopt, -1},
        {"neither", same_length, std::nullopt, std::nullopt, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        for (bool existing : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (existing ? ", existing target" : ", no target"));
            const std::wstring name = L"checked" + std::to_wstring(++n) + L".bin";
            const std::wstring target = local / name;
            if (existing) WriteBytes(target, kOldContent);
            EXPECT_EQ(c.result, DownloadFile(Serve(name, c.served), target, core::ListedFileOf(c.length, c.md5)));
            EXPECT_EQ(std::set<std::wstring>(existing || c.result == 0 ? std::set<std::wstring>{name}
                                                                         : std::set<std::wstring>{}),
                      Entries(local.Path()));
            if (c.result == 0) {
                EXPECT_TRUE(ReadBytes(target) == c.served);
            } else if (existing) {
                EXPECT_TRUE(ReadBytes(target) == kOldContent) << "the old content was replaced";
            }
            ::DeleteFileW(target.c_str());
        }
    }
}

TEST_F(DownloadFileTest, AMissingLocalFolderFailsAndCreatesNothing) {
    std::wstring url = Serve(L"a.bin", "content");
    EXPECT_EQ(-1, DownloadFile(url, local / L"missing\\a.bin"));
    EXPECT_TRUE(Entries(local.Path()).empty());
}

TEST_F(DownloadFileTest, ATargetHeldOpenByAnotherFailsAndKeepsItsContent) {
    std::wstring target = local / L"held.bin";
    WriteBytes(target, kOldContent);
    std::wstring url = Serve(L"held.bin", Pattern(50000, 7));
    {
        // Opened as the suite holds its files while it runs: no sharing at all.
        fw::CHandle held(::CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held.IsValid());
        EXPECT_EQ(-1, DownloadFile(url, target));
    }
    EXPECT_EQ(kOldContent, ReadBytes(target));
    EXPECT_EQ(std::set<std::wstring>{L"held.bin"}, Entries(local.Path()));
}

TEST_F(DownloadFileTest, SendsThePathAsGivenWithTheRequestHeaders) {
    server.PutFile(L"software/Brivanta/productinfo.txt", "5.2.0.1\r\n");
    std::wstring target = local / L"productinfo.txt";

    ASSERT_EQ(0, DownloadFile(server.UrlOf(L"//software//Brivanta//productinfo.txt"), target));
    EXPECT_EQ("5.2.0.1\r\n", ReadBytes(target));

    auto requests = server.RequestsFor(L"/software/Brivanta/productinfo.txt");
    ASSERT_EQ(1u, requests.size());
    const auto& r = requests[0];
    EXPECT_EQ("GET", r.method);
    EXPECT_EQ("//software//Brivanta//productinfo.txt", r.path);
    EXPECT_EQ("no-cache", r.Header("Pragma").value_or("(none)"));
    std::string agent = r.Header("User-Agent").value_or("(none)");
    // The millisecond counter is printed as a signed long.
    EXPECT_TRUE(std::regex_match(agent, std::regex("Agent-?[0-9]+"))) << agent;
    for (const auto& [name, value] : r.headers) {
        if (name != "Accept") continue;
        EXPECT_EQ("*/*", value);
    }
}

int AcceptHeaders(const LoggedRequest& request) {
    int count = 0;
    for (const auto& header : request.headers) count += header.first == "Accept";
    return count;
}

// The same GET as DownloadFile's, without its extra headers: what the
// Internet library sends of its own accord.
void FetchWithoutOurHeaders(const std::wstring& url) {
    CInternetHandle session(::InternetOpenA("probe", INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY, nullptr,
                                            nullptr, 0));
    ASSERT_TRUE(session);
    CInternetHandle request(::InternetOpenUrlW(session.Get(), url.c_str(), nullptr, 0, 0x84000100, 0));
    ASSERT_TRUE(request);
    char chunk[4096];
    DWORD got = 0;
    while (::InternetReadFile(request.Get(), chunk, sizeof chunk, &got) && got > 0) {
    }
}

// Wine's WinINet sends an "Accept: */*" of its own, so a request that lost
// ours would still carry one: ours is counted against a request without it.
TEST_F(DownloadFileTest, SendsExactlyOneAcceptHeaderOfItsOwn) {
    server.PutFile(L"software/a.txt", "a");
    server.PutFile(L"software/b.txt", "b");
    FetchWithoutOurHeaders(server.UrlOf(L"//software//a.txt"));
    ASSERT_EQ(0, DownloadFile(server.UrlOf(L"//software//b.txt"), local / L"b.txt"));

    auto library = server.RequestsFor(L"/software/a.txt");
    auto ours = server.RequestsFor(L"/software/b.txt");
    ASSERT_EQ(1u, library.size());
    ASSERT_EQ(1u, ours.size());
    EXPECT_EQ(AcceptHeaders(library[0]) + 1, AcceptHeaders(ours[0]))
        << "the library sends " << AcceptHeaders(library[0]) << ", DownloadFile " << AcceptHeaders(ours[0]);
}

TEST_F(DownloadFileTest, FiveThreadsFetchFiveFilesAtOnce) {
    constexpr int kWorkers = 5;
    std::vector<std::string> bodies;
    std::vector<std::wstring> urls, targets;
    for (int i = 0; i < kWorkers; ++i) {
        std::wstring name = L"w" + std::to_wstring(i) + L".bin";
        bodies.push_back(Pattern(200000 + 7919 * i, 100 + i));
        urls.push_back(Serve(name, bodies.back()));
        targets.push_back(local / name);
        // Held answers make the five transfers overlap.
        ServerRule hold;
        hold.delay = 0.5;
        server.SetRule(L"/dl/" + name, hold);
    }
    std::vector<int> results(kWorkers, 99);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i)
        workers.emplace_back([&, i] { results[i] = DownloadFile(urls[i], targets[i]); });
    for (auto& w : workers) w.join();

    for (int i = 0; i < kWorkers; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0, results[i]);
        EXPECT_TRUE(ReadBytes(targets[i]) == bodies[i]) << "content differs";
    }
    EXPECT_EQ(5u, Entries(local.Path()).size());
}

}  // namespace

// Time-outs. The server holds its answer (before the status line, or after
// part of the body) for kStall seconds.
namespace timeouts {

constexpr double kStall = 8;
constexpr size_t kSize = 100000;  // several chunks

struct StallCase {
    const char* what;
    long long stall_after;  // -1: before the status line
};

const StallCase kStalls[] = {
    {"stalls before the status line", -1},
    {"stalls after 40000 bytes of the body", 40000},
};

double Seconds(DWORD since) { return (::GetTickCount() - since) / 1000.0; }

// With a limit of 2 s the call gives up long before the server goes on, the
// target keeps its content, and the given-up transfer never places the body
// it finally gets: once the server has answered, only the target is there.
TEST_F(DownloadFileTest, ASilentServerFailsTheTransferAfterTheLimit) {
    int n = 0;
    for (const auto& c : kStalls) {
        SCOPED_TRACE(c.what);
        std::wstring name = L"stall" + std::to_wstring(++n) + L".bin";
        std::wstring url = Serve(name, Pattern(kSize, n));
        server.SetRule(L"/dl/" + name, ServerRule::Stall(c.stall_after, kStall));
        std::wstring target = local / name;
        WriteBytes(target, kOldContent);

        DWORD start = ::GetTickCount();
        EXPECT_EQ(-1, DownloadFile(url, target, 2));
        double took = Seconds(start);
        EXPECT_GE(took, 1.5);
        EXPECT_LT(took, kStall - 2) << "waited for the server";
        EXPECT_EQ(kOldContent, ReadBytes(target));

        while (Entries(local.Path()).size() > 1 && Seconds(start) < kStall + 10) ::Sleep(200);
        EXPECT_EQ(std::set<std::wstring>{name}, Entries(local.Path()));
        EXPECT_EQ(kOldContent, ReadBytes(target)) << "the given-up transfer replaced the target";
        ::DeleteFileW(target.c_str());
    }
}

// The process-wide limit is the one the updater's own calls take.
TEST_F(DownloadFileTest, TheSettingsLimitAppliesToEveryTransfer) {
    const int before = TransferTimeout();
    SetTransferTimeout(2);
    std::wstring url = Serve(L"held.bin", Pattern(kSize, 3));
    server.SetRule(L"/dl/held.bin", ServerRule::Stall(-1, kStall));
    DWORD start = ::GetTickCount();
    EXPECT_EQ(-1, DownloadFile(url, local / L"held.bin"));
    EXPECT_LT(Seconds(start), kStall - 2);
    SetTransferTimeout(before);
    EXPECT_EQ(kDefaultTransferTimeout, TransferTimeout());
}

// A pause shorter than the limit is no stall, and with no limit (0) the
// transfer waits for the server however long it holds, then completes.
TEST_F(DownloadFileTest, PausesWithinTheLimitAndNoLimitAtAllWaitForTheServer) {
    struct WaitCase {
        const char* what;
        long long stall_after;
        double stall;
        int limit;
    };
    const WaitCase cases[] = {
        {"1 s before the status line, limit 3", -1, 1, 3},
        {"1 s mid-body, limit 3", 40000, 1, 3},
        {"5 s before the status line, no limit", -1, 5, 0},
        {"5 s mid-body, no limit", 40000, 5, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring name = L"wait" + std::to_wstring(++n) + L".bin";
        std::string body = Pattern(kSize, 20 + n);
        std::wstring url = Serve(name, body);
        server.SetRule(L"/dl/" + name, ServerRule::Stall(c.stall_after, c.stall));
        std::wstring target = local / name;

        std::atomic<int> result{99};
        DWORD start = ::GetTickCount();
        std::thread transfer([&] { result = DownloadFile(url, target, c.limit); });
        if (c.limit == 0) {
            ::Sleep(3000);
            EXPECT_EQ(99, result.load()) << "ended while the server was still silent";
        }
        transfer.join();
        EXPECT_EQ(0, result.load());
        EXPECT_GE(Seconds(start), c.stall - 0.5);
        EXPECT_TRUE(ReadBytes(target) == body) << "content differs";
    }
}

}  // namespace timeouts
