#pragma once
// The format block the engine hands to its parts: the main menu module's
// format block (display language, event-text language, codes, decimal sign,
// date and time patterns), passed as its address.

#include <cstddef>
#include <cstdint>

#include "firmware/parameters/DeviceTexts.hpp"

namespace meas {

// Language of event-log texts (the block's second byte); English without a block.
inline std::uint8_t EventTextLanguage(const std::uint8_t* formatBlock) {
  return formatBlock != nullptr ? formatBlock[offsetof(vt::params::ModuleFormat, logLanguage)] : vt::params::kEnglish;
}

// The device's decimal sign; '.' without a block.
inline char16_t DecimalSign(const std::uint8_t* formatBlock) {
  return formatBlock != nullptr ? formatBlock[offsetof(vt::params::ModuleFormat, decimalSeparator)] : u'.';
}

}  // namespace meas
