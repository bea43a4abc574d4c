// Transfers on a lane: one Internet session and connection for many files,
// the time-out watcher, and broken-off transfers continued by range requests,
// through the real WinINet against the bench's test HTTP server.
#include <gtest/gtest.h>

#include <windows.h>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include "core/file_proof.h"
#include "core/md5.h"
#include "core/resume_rules.h"
#include "framework/file.h"
#include "framework/text.h"
#include "tests/win/support/scratch.h"
#include "tests/win/support/test_server.h"
#include "updater/net/download_file.h"
#include "updater/net/transfer_lane.h"

using testing_support::CScratchFolder;
using testing_support::CTestServer;
using testing_support::LoggedRequest;
using testing_support::ReadBytes;
using testing_support::ServerRule;
using testing_support::WriteBytes;
using testing_support::Pattern;
using testing_support::Entries;

namespace {

// Runs DownloadFile and DownloadEntryFile against a local test server, then reads the server's
// request log to see how the transfers were made. While a CTransferLane is alive, successive
// downloads share one connection, and the lane survives a transfer that was given up. ResumeTest
// cuts an entry's transfer after kCut bytes and keeps them in a partial file whose path comes from
// the target and the MD5. The next fetch must then ask for the rest by Range and If-Range, or
// fetch the whole file when the server, the held bytes or the entry rule that out.
constexpr size_t kSize = 300000;  // many chunks
// The cut lies well inside kSize, so a resumed request starts mid-file. The header becomes
// bytes=120000- and 180000 bytes remain.
constexpr long long kCut = 120000;

std::wstring Md5Text(const std::string& bytes) { return core::DigestText(core::Md5Of(bytes.data(), bytes.size())); }

class TransferLaneTest : public ::testing::Test {
protected:
    // The URL is built with doubled slashes, while rules and the request log use the single-slash
    // /dl/name.
    std::wstring Serve(const std::wstring& name, const std::string& bytes) {
        server.PutFile(L"dl/" + name, bytes);
        return server.UrlOf(L"//dl//" + name);
    }

    CTestServer server;
    CScratchFolder local;
};

TEST_F(TransferLaneTest, ALaneCarriesItsFilesOverOneConnection) {
    std::vector<LoggedRequest> requests;
    {
        // The lane lives only inside these braces, so all 30 downloads run while it exists and it
        // is gone before the log is read.
        CTransferLane lane;
        for (int i = 0; i < 30; ++i) {
            const std::wstring name = L"k" + std::to_wstring(i) + L".bin";
            const std::string body = Pattern(1000 + 97 * i, i);
            ASSERT_EQ(0, DownloadFile(Serve(name, body), local / name));
            EXPECT_TRUE(ReadBytes(local / name) == body);
        }
    }
    // Each logged request records its connection, and a single distinct value means all 30 files
    // shared one.
    std::set<int> connections;
    for (const LoggedRequest& request : server.Requests()) connections.insert(request.connection);
    EXPECT_EQ(1u, connections.size());
}

// The given-up transfer keeps the lane's thread and session; the next one
// runs at once on new ones and completes.
TEST_F(TransferLaneTest, ALaneOutlivesAGivenUpTransfer) {
    CTransferLane lane;
    const std::wstring stalled = Serve(L"stalled.bin", Pattern(kSize, 1));
    server.SetRule(L"/dl/stalled.bin", ServerRule::Stall(-1, 8));
    EXPECT_EQ(-1, DownloadFile(stalled, local / L"stalled.bin", 2));
    // Timing starts after the give-up returns. Finishing within 4000 ms by GetTickCount shows the
    // next download did not wait for the stalled one.
    const DWORD start = ::GetTickCount();
    const std::string body = Pattern(kSize, 2);
    EXPECT_EQ(0, DownloadFile(Serve(L"next.bin", body), local / L"next.bin", 2));
    EXPECT_LT(::GetTickCount() - start, 4000u) << "waited for the given-up transfer";
    EXPECT_TRUE(ReadBytes(local / L"next.bin") == body);
}

// A list entry's file: cut once, then fetched again.
class ResumeTest : public TransferLaneTest {
protected:
    // The log of the server outlives the test: each test has a file of its own.
    void SetUp() override {
        // The test's own name gives each file a distinct server path, so RequestsFor sees only
        // this test's requests in the shared log.
        name = fw::WideFromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()) + L".bin";
        body = Pattern(kSize, 7);
        url = Serve(name, body);
        md5 = Md5Text(body);
        listed = core::ListedFileOf(std::to_wstring(kSize), md5);
        target = local / name;
        partial = *core::PartialPathFor(target, md5);
    }

    // Without proof, a null entry is passed, and only the URL, the target and the MD5 remain.
    int Fetch(bool with_proof = true) { return DownloadEntryFile(url, target, with_proof ? &listed : nullptr, md5); }

    // The first attempt breaks off after kCut bytes and keeps them.
    void CutOnce() {
        server.SetRule(L"/dl/" + name, ServerRule::CutAfter(kCut));
        // The failed fetch leaves exactly kCut = 120000 bytes in the partial file and no target.
        ASSERT_EQ(-1, Fetch());
        ASSERT_EQ(kCut, static_cast<long long>(ReadBytes(partial).size()));
        EXPECT_FALSE(fw::FileExists(target));
        server.ClearRules();
    }

    std::vector<LoggedRequest> Requests() { return server.RequestsFor(L"/dl/" + name); }

    // The target holds the whole file, and nothing else is left.
    void ExpectPlacedAlone() {
        EXPECT_TRUE(ReadBytes(target) == body) << "content differs";
        // Entries lists the whole scratch folder, so the partial and validator files must be gone
        // once the file is placed.
        EXPECT_EQ(std::set<std::wstring>{name}, Entries(local.Path()));
    }

    std::string body;
    std::wstring name, url, md5, target, partial;
    core::ListedFile listed;
};

TEST_F(ResumeTest, ABrokenOffTransferIsContinuedFromItsLastByte) {
    CutOnce();
    // The cut leaves a validator file beside the partial. The second request then carries an
    // If-Range header that the first lacked.
    EXPECT_TRUE(fw::FileExists(core::ValidatorPathFor(partial)));
    EXPECT_EQ(0, Fetch());
    const auto requests = Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("bytes=" + std::to_string(kCut) + "-", requests[1].Header("Range").value_or(""));
    EXPECT_EQ(requests[0].Header("If-Range"), std::nullopt);
    EXPECT_NE("", requests[1].Header("If-Range").value_or(""));
    ExpectPlacedAlone();
}

TEST_F(ResumeTest, AContinuedPackageIsProvenByWhatItUnpacksTo) {
    server.SetRule(L"/dl/" + name, ServerRule::CutAfter(kCut));
    ASSERT_EQ(-1, Fetch(false));
    server.ClearRules();
    EXPECT_EQ(0, Fetch(false));
    EXPECT_EQ("bytes=" + std::to_string(kCut) + "-", Requests().back().Header("Range").value_or(""));
    ExpectPlacedAlone();
}

// However the server answers the range request, the whole file is placed.
TEST_F(ResumeTest, AServerThatSendsTheWholeFileGetsAWholeTransfer) {
    struct Case {
        const char* what;
        ServerRule rule;
    };
    // Each rule makes the server answer with the whole file. other_tag changes the ETag so
    // If-Range no longer matches, and no_ranges ignores Range.
    ServerRule other_tag;
    other_tag.etag = "\"republished\"";
    ServerRule no_ranges;
    no_ranges.ignore_ranges = true;
    for (const Case& c : {Case{"the file changed (another ETag)", other_tag}, Case{"no range support", no_ranges}}) {
        SCOPED_TRACE(c.what);
        CutOnce();
        server.SetRule(L"/dl/" + name, c.rule);
        EXPECT_EQ(0, Fetch());
        ExpectPlacedAlone();
        server.ClearRules();
        ::DeleteFileW(target.c_str());
    }
}

TEST_F(ResumeTest, DamagedHeldBytesAreDroppedByTheProofAndTheFileFetchedWhole) {
    CutOnce();
    std::string held = ReadBytes(partial);
    held[kCut / 2] ^= 0x40;
    WriteBytes(partial, held);
    EXPECT_EQ(0, Fetch());
    const auto requests = Requests();
    // Three requests are made: the cut one, a continued one with Range, and then, once the joined
    // file fails the proof, a whole transfer without Range.
    ASSERT_EQ(3u, requests.size());
    EXPECT_TRUE(requests[1].Header("Range"));
    EXPECT_FALSE(requests[2].Header("Range")) << "the damaged bytes were continued";
    ExpectPlacedAlone();
}

TEST_F(ResumeTest, NothingIsKeptWhereItCouldNotBeContinued) {
    struct Case {
        const char* what;
        ServerRule rule;
        bool with_md5;
        uint64_t listed_length;  // the body passes a shorter one
    };
    ServerRule no_validator = ServerRule::CutAfter(kCut);
    no_validator.no_validators = true;
    const Case cases[] = {
        {"an entry without a usable MD5", ServerRule::CutAfter(kCut), false, kSize},
        {"no validator from the server", no_validator, true, kSize},
        {"the listed length passed", ServerRule{}, true, kCut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.SetRule(L"/dl/" + name, c.rule);
        core::ListedFile entry = listed;
        entry.length = c.listed_length;
        EXPECT_EQ(-1, DownloadEntryFile(url, target, &entry, c.with_md5 ? md5 : std::wstring(L"not a digest")));
        // Each case ends with -1 and an empty scratch folder, holding no target, partial or
        // validator.
        EXPECT_EQ(std::set<std::wstring>{}, Entries(local.Path()));
        server.ClearRules();
    }
}

}  // namespace
