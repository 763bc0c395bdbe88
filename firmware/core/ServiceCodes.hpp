#pragma once
// The device's service access codes: two service codes and the high service
// code. They are settings of the device ("VarentideM.ini" in the working
// folder, section "Codes", keys "Service1", "Service2", "HighService"), so an
// installation can change them; a missing key keeps its published default.

#include <filesystem>
#include <string>

namespace vt::core {

struct ServiceCodes {
    std::string service1, service2, highService;
};

inline constexpr const char* kServiceCodesFile = "VarentideM.ini";
inline constexpr const char* kServiceCodesSection = "Codes";

ServiceCodes LoadServiceCodes(const std::filesystem::path& workingFolder);

}  // namespace vt::core
