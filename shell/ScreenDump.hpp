#pragma once
// For tests of the whole program: the device screen's frame buffer written
// as an 8-bit BMP file, with the display image's change number of the same
// moment (both read under the GUI lock).

#include <cstdint>
#include <filesystem>

namespace shell {

// False when no device screen exists or the file cannot be written.
bool WriteScreenBmp(const std::filesystem::path& file, std::uint32_t& sequence);

}  // namespace shell
