#pragma once
// Setup parameters that a headless run sets before the firmware starts
// (--setup NAME[:N]=VALUE), written into the applied setup record by name.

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

}  // namespace shell
