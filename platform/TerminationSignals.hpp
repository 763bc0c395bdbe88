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

}  // namespace platform
