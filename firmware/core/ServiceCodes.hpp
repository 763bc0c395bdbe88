#pragma once
// The device's built-in access codes: two service codes and the high service
// code. They live outside the setup, in the working folder's settings file
// ("VarentideM.ini", section "Codes"), so that a service technician can
// change them without a setup; every part that compares or writes one (the
// code entry of the menus, the user-management commands, the command file of
// the media) takes them from here.
//
// A code is four digits, 0001 to 9999: 0 would unlock without a digit typed
// (the code entry starts at "0000") and a larger number could never be typed.
// A setting outside that range, or one that is no number, falls back to the
// key's default; the note on stderr names the key, never the value.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vt::core {

struct ServiceCodes {
    std::string service1 = "0739";
    std::string service2 = "0587";
    std::string highService = "0962";
};

inline constexpr std::uint16_t kMinServiceCode = 1;
inline constexpr std::uint16_t kMaxServiceCode = 9999;

// Reads the three codes from "VarentideM.ini" in the working folder; a
// missing file or key gives the defaults.
ServiceCodes LoadServiceCodes(const std::filesystem::path& workingFolder);

// The number of a code as the provider gives it (four digits); 0 for a text
// that is not one, which no code entry accepts.
std::uint16_t ServiceCodeValue(std::string_view code);

}  // namespace vt::core
