// The file a transfer's body grows in, beside its target: it replaces the
// target only when the body is whole and proven, so a failed transfer never
// leaves a truncated file where a good one stood.
#pragma once
#include <cstdint>
#include <string>
#include "core/file_proof.h"
#include "framework/file.h"

class CGrowingFile {
public:
    // partial names the file of a list entry's transfer (core/resume_rules.h)
    // that a transfer which breaks off keeps for the next attempt; empty, or
    // when that file is taken, the body grows in a file of this thread's own
    // that goes when the transfer ends.
    CGrowingFile(const std::wstring& target, const std::wstring& partial);
    CGrowingFile(const CGrowingFile&) = delete;
    CGrowingFile& operator=(const CGrowingFile&) = delete;
    // Keeps the partial file only when it can be continued: its validator is
    // beside it.
    ~CGrowingFile();

    // The bytes an earlier attempt left, fewer than limit, and the validator
    // of the server's file they came from; 0 when there is nothing to go on
    // with (then the file is still closed).
    uint64_t OpenToContinue(std::string& validator, uint64_t limit);
    // After OpenToContinue: the bytes held so far, fed to the proof; false
    // when they cannot be read, or are more than the listed file.
    bool FeedHeldBytes(core::CFileProof& proof);
    // A whole body from its first byte, coming with this validator (empty:
    // none that lets it be continued).
    bool StartWhole(const std::string& validator);
    bool Write(const void* data, size_t count);
    // Bytes that must never be continued (they failed their proof, or could
    // not be written whole): closed and removed now.
    void Discard();
    bool MoveTo(const std::wstring& target);

private:
    void RemoveHeld();
    bool Seek(uint64_t position);

    std::wstring partial_;
    std::wstring validator_path_;
    std::wstring own_;  // the thread's own file, when the partial is not used
    std::wstring path_;  // the file open now
    fw::CFile file_;
    bool continuable_ = false;
};
