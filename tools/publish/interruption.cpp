#include "tools/publish/interruption.h"

#include <csignal>

namespace publish {

namespace {

volatile std::sig_atomic_t g_signal = 0;

extern "C" void NoteSignal(int signal_number) {
    g_signal = signal_number;
    std::signal(signal_number, SIG_DFL);
}

}  // namespace

CInterruptWatch::CInterruptWatch() {
    g_signal = 0;
    std::signal(SIGINT, NoteSignal);
    std::signal(SIGTERM, NoteSignal);
}

CInterruptWatch::~CInterruptWatch() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

void StopIfInterrupted() {
    if (g_signal != 0) throw CInterrupted(g_signal);
}

}  // namespace publish
