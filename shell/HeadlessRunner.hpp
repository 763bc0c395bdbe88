#pragma once
// The headless mode: runs the firmware core without a front panel in the
// shell's start order and prints the boot log, error log and event-log
// entries as they appear, one line each.

#include <cstdio>
#include <optional>

class IMainControlParts;

namespace shell {

// The test hook for a changed setup: a file of this name in the working
// folder, which the runner removes before it sends the firmware evSetupChanged.
inline constexpr const char* kSetupChangedTrigger = "setup-changed";

// Exit codes beyond 0 (orderly end).
inline constexpr int kExitFrameworkFailed = 1;
inline constexpr int kExitNotStarted = 3;

// Runs until SIGINT or SIGTERM (which the caller blocked in every thread), until
// the firmware asks to restart the simulation ("Please restart simulation!") or,
// with runForSeconds, until that much framework time has passed; then shuts
// the firmware down in order, which writes "sram.dat" back. A run that ends
// before the firmware has started reports it on `err` and fails. Brings the
// framework up and down, so it runs once per process.
int RunHeadless(std::optional<unsigned> runForSeconds, IMainControlParts& parts, std::FILE* out, std::FILE* err);

}  // namespace shell
