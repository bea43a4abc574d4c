#include "tests/win/support/test_server.h"

#include <windows.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include "framework/file.h"
#include "framework/text.h"
#include "tests/win/support/scratch.h"

namespace testing_support {

namespace {

std::wstring Environment(const wchar_t* name) {
    wchar_t value[1024] = {};
    DWORD n = ::GetEnvironmentVariableW(name, value, 1024);
    if (n == 0 || n >= 1024)
        throw std::runtime_error(fw::Utf8FromWide(name) +
                                 " is not set: run this program through tests/bench/winebench.py");
    return value;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string JsonRule(const ServerRule& rule) {
    std::string out;
    auto add = [&out](const std::string& key, const std::string& value) {
        out += (out.empty() ? "" : ", ") + JsonString(key) + ": " + value;
    };
    if (rule.status) add("status", std::to_string(rule.status));
    if (rule.body) add("body", JsonString(*rule.body));
    if (rule.cut_after >= 0) add("cut_after", std::to_string(rule.cut_after));
    if (rule.declared_length >= 0) add("declared_length", std::to_string(rule.declared_length));
    if (rule.delay > 0) add("delay", std::to_string(rule.delay));
    if (rule.drop) add("drop", "true");
    if (rule.stall_after >= 0) add("stall_after", std::to_string(rule.stall_after));
    if (rule.stall > 0) add("stall", std::to_string(rule.stall));
    if (rule.ignore_ranges) add("ignore_ranges", "true");
    if (rule.etag) add("etag", JsonString(*rule.etag));
    if (rule.no_validators) add("no_validators", "true");
    return "{" + out + "}";
}

// Just enough JSON for the lines of the request log: objects, arrays,
// strings (with \u escapes, turned into UTF-8) and bare literals.
class CJsonReader {
public:
    explicit CJsonReader(const std::string& text) : text_(text) {}

    LoggedRequest Request() {
        LoggedRequest request;
        Object([&](const std::string& key) {
            if (key == "method")
                request.method = String();
            else if (key == "path")
                request.path = String();
            else if (key == "folded")
                request.folded = String();
            else if (key == "headers")
                Array([&] {
                    std::vector<std::string> pair;
                    Array([&] { pair.push_back(String()); });
                    if (pair.size() == 2) request.headers.emplace_back(pair[0], pair[1]);
                });
            else if (key == "connection")
                request.connection = Number();
            else
                Skip();
        });
        return request;
    }

private:
    template <class OnMember>
    void Object(OnMember on_member) {
        Expect('{');
        if (Peek() == '}') {
            ++pos_;
            return;
        }
        for (;;) {
            std::string key = String();
            Expect(':');
            on_member(key);
            if (Peek() == ',') {
                ++pos_;
                continue;
            }
            Expect('}');
            return;
        }
    }

    template <class OnItem>
    void Array(OnItem on_item) {
        Expect('[');
        if (Peek() == ']') {
            ++pos_;
            return;
        }
        for (;;) {
            on_item();
            if (Peek() == ',') {
                ++pos_;
                continue;
            }
            Expect(']');
            return;
        }
    }

    void Skip() {
        char c = Peek();
        if (c == '{')
            Object([&](const std::string&) { Skip(); });
        else if (c == '[')
            Array([&] { Skip(); });
        else if (c == '"')
            String();
        else
            while (pos_ < text_.size() && !std::strchr(",}] \t\r\n", text_[pos_])) ++pos_;
    }

    int Number() {
        Peek();
        const size_t start = pos_;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        return std::atoi(text_.substr(start, pos_ - start).c_str());
    }

    std::string String() {
        Expect('"');
        std::string out;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            char c = text_[pos_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) break;
            char e = text_[pos_++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': AppendUtf8(out, CodePoint()); break;
            default: out += e; break;
            }
        }
        Expect('"');
        return out;
    }

    unsigned long CodePoint() {
        unsigned long unit = Hex4();
        if (unit >= 0xD800 && unit < 0xDC00 && text_.compare(pos_, 2, "\\u") == 0) {
            pos_ += 2;
            unsigned long low = Hex4();
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        return unit;
    }

    unsigned long Hex4() {
        if (pos_ + 4 > text_.size()) throw std::runtime_error("bad request log line");
        unsigned long value = std::stoul(text_.substr(pos_, 4), nullptr, 16);
        pos_ += 4;
        return value;
    }

    static void AppendUtf8(std::string& out, unsigned long cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    char Peek() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }

    void Expect(char c) {
        if (Peek() != c) throw std::runtime_error("bad request log line");
        ++pos_;
    }

    const std::string& text_;
    size_t pos_ = 0;
};

std::wstring WindowsSeparators(std::wstring path) {
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    while (!path.empty() && path.front() == L'\\') path.erase(0, 1);
    return path;
}

}  // namespace

std::optional<std::string> LoggedRequest::Header(const std::string& name) const {
    auto lower = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (const auto& [key, value] : headers)
        if (lower(key) == lower(name)) return value;
    return std::nullopt;
}

CTestServer::CTestServer()
    : url_(Environment(L"PELLWICK_TEST_SERVER_URL")), root_(Environment(L"PELLWICK_TEST_SERVER_ROOT")) {}

CTestServer::~CTestServer() {
    if (!rules_.empty()) ::DeleteFileW((root_ + L"\\_server_rules.json").c_str());
}

std::wstring CTestServer::PutFile(const std::wstring& url_path, const std::string& bytes) const {
    std::wstring relative = WindowsSeparators(url_path);
    for (size_t slash = relative.find(L'\\'); slash != std::wstring::npos; slash = relative.find(L'\\', slash + 1))
        ::CreateDirectoryW((root_ + L"\\" + relative.substr(0, slash)).c_str(), nullptr);
    std::wstring path = root_ + L"\\" + relative;
    WriteBytes(path, bytes);
    return path;
}

void CTestServer::SetRule(const std::wstring& url_path, const ServerRule& rule) {
    for (auto& [path, existing] : rules_) {
        if (path == url_path) {
            existing = rule;
            WriteRules();
            return;
        }
    }
    rules_.emplace_back(url_path, rule);
    WriteRules();
}

void CTestServer::ClearRules() {
    rules_.clear();
    WriteRules();
}

void CTestServer::WriteRules() const {
    std::string json;
    for (const auto& [path, rule] : rules_)
        json += (json.empty() ? "" : ",\n ") + JsonString(fw::Utf8FromWide(path)) + ": " + JsonRule(rule);
    // Written beside and renamed, so the server never reads half a file.
    std::wstring target = root_ + L"\\_server_rules.json";
    std::wstring temporary = target + L".tmp";
    WriteBytes(temporary, "{" + json + "}\n");
    if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        throw std::runtime_error("cannot write the server's rules file");
}

std::vector<LoggedRequest> CTestServer::Requests() const {
    std::wstring log = root_ + L"\\_requests.log";
    if (!fw::FileExists(log)) return {};
    std::string text = ReadBytes(log);
    std::vector<LoggedRequest> requests;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        if (!line.empty()) requests.push_back(CJsonReader(line).Request());
    }
    return requests;
}

std::vector<LoggedRequest> CTestServer::RequestsFor(const std::wstring& folded_path) const {
    std::string wanted = fw::Utf8FromWide(folded_path);
    std::vector<LoggedRequest> found;
    for (auto& request : Requests())
        if (request.folded == wanted) found.push_back(std::move(request));
    return found;
}

}  // namespace testing_support
