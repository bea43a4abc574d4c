// Ctrl+C and SIGTERM during a build: the handler only notes the signal; the
// build stops at its next block or file, and unwinding removes the staging
// area, so the served tree stays the old release. A second signal ends the
// process at once.
#pragma once
#include <exception>

namespace publish {

class CInterrupted : public std::exception {
public:
    explicit CInterrupted(int signal_number) : signal(signal_number) {}
    const char* what() const noexcept override { return "interrupted"; }
    int signal;
};

// Watches for the signals while it lives.
class CInterruptWatch {
public:
    CInterruptWatch();
    CInterruptWatch(const CInterruptWatch&) = delete;
    CInterruptWatch& operator=(const CInterruptWatch&) = delete;
    ~CInterruptWatch();
};

// Raises CInterrupted once a signal has arrived.
void StopIfInterrupted();

}  // namespace publish
