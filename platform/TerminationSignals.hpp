#pragma once
// SIGINT and SIGTERM as an orderly request to end the program.

namespace platform {

// Blocks SIGINT and SIGTERM in the calling thread; threads created afterwards
// inherit the mask, so only the waiter below ever sees the signals.
// Call first thing in main.
void BlockTerminationSignals();

// Waits until SIGINT or SIGTERM arrives; returns the signal number.
int WaitForTerminationSignal();

}  // namespace platform
