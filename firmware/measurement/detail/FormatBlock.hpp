#pragma once
// What the engine's parts read of the main menu module's format block
// (display language, event-text language, decimal sign, ...), with the
// answers they use when there is no block.

#include "firmware/core/FormatFields.hpp"
#include "firmware/parameters/DeviceTexts.hpp"

namespace meas {

// Language of event-log texts; English without a block.
inline vt::params::Language EventTextLanguage(const vt::params::ModuleFormat* formatBlock) {
    return formatBlock != nullptr ? vt::format::Load(formatBlock->logLanguage) : vt::params::kEnglish;
}

// The device's decimal sign; '.' without a block.
inline char16_t DecimalSign(const vt::params::ModuleFormat* formatBlock) {
    return formatBlock != nullptr
               ? static_cast<char16_t>(static_cast<unsigned char>(vt::format::Load(formatBlock->decimalSeparator)))
               : u'.';
}

}  // namespace meas
