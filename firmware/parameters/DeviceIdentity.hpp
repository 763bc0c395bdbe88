// The device identity of the service menu (UNITINFO) and its handlers.
#pragma once

#include "firmware/parameters/ValueRecord.hpp"

namespace vt::params {

inline constexpr char16_t kProgramName[] = u"QTX003A";
inline constexpr char16_t kEnpVersion[] = u"2.00.00";

// Rewrites the identity lines from the program and the options object (the
// setup controller runs it at every takeover) and clears every changed byte:
// DIRECTAC 0, program name, firmware version, serial number, order code and
// application code from the options (serial and order code empty without
// them, the application line then unchanged), ENP version.
void PrepareSetupForEdit(ValueRecord& setup);

}  // namespace vt::params
