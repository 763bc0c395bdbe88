#pragma once
// SIGINT and SIGTERM as an orderly request to end the program.

#include <chrono>

namespace platform {

// Blocks SIGINT and SIGTERM in the calling thread; threads created afterwards
// inherit the mask, so only the waiter below ever sees the signals.
// Call first thing in main.
void BlockTerminationSignals();

// Waits up to `wait` for SIGINT or SIGTERM (blocked as above); the signal
// number, or 0 when none came.
int PollTerminationSignal(std::chrono::milliseconds wait);

// A reader that goes away (standard output piped into a pager or `head`, a
// page's socket) must not end the program before its teardown: SIGPIPE is
// ignored and the failed write is dropped by its writer.
void IgnoreBrokenPipe();

}  // namespace platform
