#pragma once
// The program: the shell queue on the main thread, the front panel, its web
// server and the orderly end on File / Close, SIGINT or SIGTERM.

#include <string>
#include <vector>

#include "shell/CommandLine.hpp"

namespace shell {

// Runs the simulator in the current folder; returns the exit code.
int RunProgram(const CommandLine& line, const std::vector<std::string>& arguments);

}  // namespace shell
