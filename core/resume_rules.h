// The rules of continuing a transfer that broke off: where its bytes wait
// for the next attempt, and when the server's answer may be appended to them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace core {

// The file a list entry's transfer grows in, kept beside its target when the
// transfer breaks off: named after the target and the entry's MD5, so that
// the bytes of another release's file are never continued. None when md5 is
// not 32 hexadecimal characters (the name must not carry what the server
// wrote).
std::optional<std::wstring> PartialPathFor(const std::wstring& target, const std::wstring& md5);

// Beside the partial file: the server's validator of the file it came from.
std::wstring ValidatorPathFor(const std::wstring& partial);

// True for the names PartialPathFor and ValidatorPathFor make, of any target
// and MD5.
bool IsResumeFileName(const std::wstring& name);

// What an If-Range header may carry for the answer's ETag and Last-Modified
// values (empty when absent): the ETag when it is a strong one, else the
// date. Empty when neither can be used, or when the value holds anything but
// printable ASCII or is longer than kValidatorLimit: it becomes a header of
// our own request.
constexpr size_t kValidatorLimit = 200;
std::string ResumeValidator(const std::string& etag, const std::string& last_modified);

// The request headers that continue a transfer at offset, only while the
// server's file is the one the validator names.
std::string ResumeHeaders(uint64_t offset, const std::string& validator);

// A 206 answer continues a partial file of offset bytes when its
// Content-Range is "bytes offset-LAST/TOTAL" with LAST = TOTAL - 1: the rest
// of the file, up to its end. The total is returned then.
std::optional<uint64_t> ContinuedTotal(const std::string& content_range, uint64_t offset);

}  // namespace core
