#pragma once
// The headless mode: runs the firmware core without a front panel in the
// shell's start order and prints the boot log, error log and event-log
// entries as they appear, one line each.

#include <cstdio>
#include <optional>
#include <vector>

#include "shell/CommandLine.hpp"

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
// before the firmware has started reports it on `err` and fails; one whose
// "sram.dat" another program holds ends with kExitFolderInUse. Brings the
// framework up and down, so it runs once per process.
int RunHeadless(std::optional<unsigned> runForSeconds, IMainControlParts& parts, std::FILE* out, std::FILE* err);

// What a headless run can be told beyond its length: slider positions and
// setup parameters set before the firmware starts (the other inputs stay as
// at start), and whether the group records the measurement hands over are
// printed ("record:" lines, see HeadlessRecords.hpp). A setup parameter that
// cannot be set ends the run before the firmware starts (kExitBadSetup).
struct HeadlessOptions {
    std::optional<unsigned> runForSeconds;
    std::vector<SliderSetting> sliders;
    std::vector<SetupSetting> setup;
    bool printRecords = false;
};
inline constexpr int kExitBadSetup = 2;
int RunHeadless(const HeadlessOptions& options, IMainControlParts& parts, std::FILE* out, std::FILE* err);

}  // namespace shell
