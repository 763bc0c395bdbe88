// The check that runs when the setup menu is left with the changes
// accepted: rules that span several areas of the setup.
#pragma once

#include <cstdint>

namespace vt::params {

// 0 when the live setup is consistent (the usage buffer then empty), else
// 999 with the message of the first failing rule in the usage buffer:
// maths channels on without a formula, externally controlled analyses
// without exactly one control input, groups 2 to 10 whose channels' cycles
// conflict or whose display modes no longer fit (corrected on the way).
// Takes the setup lock.
std::uint16_t CheckSetupOnExit();

}  // namespace vt::params
