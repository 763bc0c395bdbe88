#pragma once
// Setup parameters given on the command line (--setup NAME[:N]=VALUE), set
// before the firmware starts and written into the applied setup record by
// name.

#include <cstdint>
#include <string>
#include <vector>

#include "shell/CommandLine.hpp"

namespace shell {

// Writes each setting into record (the setup module's value record) in
// order: a number into a number, integer or list parameter (lists by their
// index), other values into a text or formula parameter. False at the first
// setting that cannot be written, with the reason in error.
bool ApplySetupSettings(std::uint8_t* record, const std::vector<SetupSetting>& settings, std::string& error);

// Whether every setting can be written, tried on a copy of the setup's
// defaults (the program checks them before it starts anything).
bool CheckSetupSettings(const std::vector<SetupSetting>& settings, std::string& error);

}  // namespace shell
