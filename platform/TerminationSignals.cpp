/*
 * Keeps SIGINT and SIGTERM pending by blocking them, then collects them by polling instead of in a
 * handler. Both steps use the same signal set.
 */
#include "platform/TerminationSignals.hpp"

#include <pthread.h>

#include <csignal>
#include <ctime>

namespace platform {
namespace {

sigset_t TerminationSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void BlockTerminationSignals() {
    sigset_t set = TerminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int PollTerminationSignal(std::chrono::milliseconds wait) {
    const sigset_t set = TerminationSet();
    // timespec wants whole seconds and a remainder below one second: 1500 ms becomes 1 s and
    // 500000000 ns.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    const timespec slice{static_cast<time_t>(seconds.count()),
                         static_cast<long>(std::chrono::nanoseconds(wait - seconds).count())};
    const int signal = sigtimedwait(&set, nullptr, &slice);
    // A timeout and an interrupted wait both return -1 and read as 0.
    return signal > 0 ? signal : 0;
}

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace platform
