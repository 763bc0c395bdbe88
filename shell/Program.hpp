#pragma once
// The program: the shell queue on the main thread, the front panel, its web
// server and the orderly end on File / Close, SIGINT or SIGTERM.

#include <string>
#include <vector>

#include "shell/CommandLine.hpp"

class IMainControlParts;

namespace shell {

// Runs the simulator with the firmware built from `parts` in the working
// folder (the current folder when files can be created there, else the
// temporary folder); returns the exit code (kExitFolderInUse when another
// program holds the battery-backed memory, so that the firmware never ran).
int RunProgram(const CommandLine& line, const std::vector<std::string>& arguments, IMainControlParts& parts);

}  // namespace shell
