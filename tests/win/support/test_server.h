// The test HTTP server that the bench starts for every Windows test program
// (tests/support/http_test_server.py), seen from inside the program: its URL,
// its served folder, its per-path rules and its request log.
//
//     CTestServer server;                                   // from the environment
//     server.PutFile(L"software/x.txt", "bytes");
//     server.SetRule(L"/software/x.txt", ServerRule::Status(500));
//     DownloadFile(server.UrlOf(L"//software//x.txt"), ...);
//     server.RequestsFor(L"/software/x.txt");
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// One per-path behaviour of the server; what is left unset is not sent.
struct ServerRule {
    int status = 0;                   // 0: 200, or 404 for a missing file
    std::optional<std::string> body;  // sent instead of the file
    long long cut_after = -1;         // close after this many body bytes
    long long declared_length = -1;   // Content-Length to announce, then close
    double delay = 0;                 // seconds to hold the answer
    bool drop = false;                // close without any answer
    long long stall_after = -1;       // hold the body after this many bytes
    double stall = 0;                 // for this many seconds
    bool ignore_ranges = false;       // whole answers, as a server without ranges
    std::optional<std::string> etag;  // this ETag instead of the file's own
    bool no_validators = false;       // neither ETag nor Last-Modified

    static ServerRule Status(int code) {
        ServerRule r;
        r.status = code;
        return r;
    }
    static ServerRule CutAfter(long long bytes) {
        ServerRule r;
        r.cut_after = bytes;
        return r;
    }
    static ServerRule DeclaredLength(long long bytes) {
        ServerRule r;
        r.declared_length = bytes;
        return r;
    }
    // Before the status line: stall_after < 0.
    static ServerRule Stall(long long after_bytes, double seconds) {
        ServerRule r;
        if (after_bytes < 0) {
            r.delay = seconds;
        } else {
            r.stall_after = after_bytes;
            r.stall = seconds;
        }
        return r;
    }
    static ServerRule Drop() {
        ServerRule r;
        r.drop = true;
        return r;
    }
};

// One line of the server's request log.
struct LoggedRequest {
    std::string method;
    std::string path;    // as sent in the request line
    std::string folded;  // percent-decoded, runs of slashes folded into one
    std::vector<std::pair<std::string, std::string>> headers;
    int connection = 0;  // the server's number of the TCP connection it came on

    // The first value of a header by case-insensitive name; nullopt if absent.
    std::optional<std::string> Header(const std::string& name) const;
};

class CTestServer {
public:
    // Reads PELLWICK_TEST_SERVER_URL and PELLWICK_TEST_SERVER_ROOT; throws
    // std::runtime_error when the program was not started by the bench.
    CTestServer();

    const std::wstring& Url() const { return url_; }    // http://127.0.0.1:PORT
    const std::wstring& Root() const { return root_; }  // the served folder, Z:\...
    std::wstring UrlOf(const std::wstring& raw_path) const { return url_ + raw_path; }

    // Writes a file at a URL path ("software/a/b.txt"), creating its folders;
    // returns its Windows path.
    std::wstring PutFile(const std::wstring& url_path, const std::string& bytes) const;

    // Rules are matched on the folded path; this object rewrites the whole
    // rules file at every change (and removes it when it is destroyed).
    void SetRule(const std::wstring& url_path, const ServerRule& rule);
    void ClearRules();
    ~CTestServer();
    CTestServer(const CTestServer&) = delete;
    CTestServer& operator=(const CTestServer&) = delete;

    std::vector<LoggedRequest> Requests() const;
    // The requests whose folded path is folded_path ("/software/x.txt").
    std::vector<LoggedRequest> RequestsFor(const std::wstring& folded_path) const;

private:
    void WriteRules() const;

    std::wstring url_;
    std::wstring root_;
    std::vector<std::pair<std::wstring, ServerRule>> rules_;
};

}  // namespace testing_support
