// The last net for exceptions. Workers catch what their own code raises; what
// still reaches a worker thread's start or the program's entry point is
// described here and handed to the application object, which tells the user
// the way it tells of other failures. The thread or program then ends in
// order, with the exit code below.
#pragma once
#include <windows.h>
#include <string>

namespace fw {

// Exit code of a worker thread that an exception ended.
constexpr DWORD kThreadFailed = 0xFFFFFFFF;
// Exit code of a program whose run an exception ended.
constexpr int kProgramFailed = 1;

// A text for the exception being handled; call it inside a catch block.
std::wstring DescribeCurrentException();

// Describes the exception being handled and hands the text to the current
// application object's ReportUnhandled. Call it inside a catch block. What
// the report itself raises is swallowed: nothing is left to catch it.
void ReportCurrentException() noexcept;

}  // namespace fw
