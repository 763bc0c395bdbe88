// The device identity of the service menu (UNITINFO) and its handlers.
#pragma once

#include <cstddef>
#include <string_view>

#include "firmware/parameters/ValueRecord.hpp"

namespace vt::params {

inline constexpr char16_t kProgramName[] = u"QTX003A";
inline constexpr char16_t kEnpVersion[] = u"2.00.00";

// An 8-bit text of at most `limit` characters as UTF-16 in `buffer` (room for
// `limit` units; a null text is empty).
std::u16string_view WidenText(const char* text, std::size_t limit, char16_t* buffer);
// The firmware version as the identity lines show it: "00.01.06_BETA" without
// its leading '0'.
const char* ShownFirmwareVersion();
// The application code as four upper-case hex digits.
std::u16string_view ApplicationCodeText(std::uint16_t code, char16_t (&buffer)[4]);

// Rewrites the identity lines from the program and the options object (the
// setup controller runs it at every takeover) and clears every changed byte:
// DIRECTAC 0, program name, firmware version, serial number, order code and
// application code from the options (serial and order code empty without
// them, the application line then unchanged), ENP version.
void PrepareSetupForEdit(ValueRecord& setup);

}  // namespace vt::params
