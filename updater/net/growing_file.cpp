#include "updater/net/growing_file.h"

#include <windows.h>
#include <vector>
#include "core/resume_rules.h"
#include "framework/text.h"

namespace {

bool WriteValidator(const std::wstring& path, const std::string& validator) {
    fw::CFile file;
    if (!file.TryOpen(path, fw::CFile::Mode::kCreate)) return false;
    try {
        file.Write(validator.data(), validator.size());
        return true;
    } catch (const fw::CFileError&) {
        return false;
    }
}

// What was written beside the partial file, when it still is a validator.
std::string ReadValidator(const std::wstring& path) {
    fw::CFile file;
    if (!file.TryOpen(path, fw::CFile::Mode::kRead)) return std::string();
    char text[core::kValidatorLimit + 1];
    size_t got = 0;
    try {
        got = file.Read(text, sizeof text);
    } catch (const fw::CFileError&) {
        return std::string();
    }
    return core::ResumeValidator(std::string(), std::string(text, got));
}

}  // namespace

CGrowingFile::CGrowingFile(const std::wstring& target, const std::wstring& partial)
    : partial_(partial),
      validator_path_(partial.empty() ? std::wstring() : core::ValidatorPathFor(partial)),
      // The thread id keeps concurrent downloads of one target apart.
      own_(target + fw::Format(L".~dl%lx", ::GetCurrentThreadId())) {}

CGrowingFile::~CGrowingFile() {
    file_.Close();
    if (path_.empty()) return;
    if (path_ == own_ || !continuable_) RemoveHeld();
}

void CGrowingFile::Discard() {
    if (!path_.empty()) RemoveHeld();
    continuable_ = false;
}

void CGrowingFile::RemoveHeld() {
    file_.Close();
    ::DeleteFileW(path_.c_str());
    if (path_ == partial_) ::DeleteFileW(validator_path_.c_str());
    path_.clear();
}

uint64_t CGrowingFile::OpenToContinue(std::string& validator, uint64_t limit) {
    if (partial_.empty()) return 0;
    validator = ReadValidator(validator_path_);
    if (validator.empty() || !file_.TryOpen(partial_, fw::CFile::Mode::kContinue)) return 0;
    path_ = partial_;
    const uint64_t held = file_.Size();
    if (held == 0 || held >= limit) {
        file_.Close();
        RemoveHeld();
        return 0;
    }
    // Written on from its end, whether or not the bytes are read first.
    if (!Seek(held)) {
        file_.Close();
        return 0;
    }
    continuable_ = true;
    return held;
}

bool CGrowingFile::Seek(uint64_t position) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    return ::SetFilePointerEx(file_.Get(), to, nullptr, FILE_BEGIN) != FALSE;
}

bool CGrowingFile::FeedHeldBytes(core::CFileProof& proof) {
    if (!Seek(0)) return false;
    std::vector<char> chunk(65536);
    try {
        for (size_t got; (got = file_.Read(chunk.data(), chunk.size())) > 0;)
            if (!proof.Add(chunk.data(), got)) return false;
        return true;
    } catch (const fw::CFileError&) {
        return false;
    }
}

bool CGrowingFile::StartWhole(const std::string& validator) {
    file_.Close();
    if (path_ == partial_ && !partial_.empty()) RemoveHeld();
    continuable_ = false;
    // Another transfer of the entry holds the partial file (one given up and
    // still blocked in the library): this one takes a file of its own.
    if (!partial_.empty() && file_.TryOpen(partial_, fw::CFile::Mode::kCreate)) {
        path_ = partial_;
        // A validator left from bytes that are no longer there goes, or is
        // replaced by the one of the bytes to come.
        if (validator.empty())
            ::DeleteFileW(validator_path_.c_str());
        else
            continuable_ = WriteValidator(validator_path_, validator);
        return true;
    }
    if (!file_.TryOpen(own_, fw::CFile::Mode::kCreate)) return false;
    path_ = own_;
    return true;
}

bool CGrowingFile::Write(const void* data, size_t count) {
    try {
        file_.Write(data, count);
        return true;
    } catch (const fw::CFileError&) {
        return false;
    }
}

bool CGrowingFile::MoveTo(const std::wstring& target) {
    file_.Close();
    if (!::MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return false;
    if (path_ == partial_) ::DeleteFileW(validator_path_.c_str());
    path_.clear();
    return true;
}
