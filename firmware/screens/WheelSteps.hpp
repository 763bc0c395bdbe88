// The navigator wheel's payload as a step count, for every handler of the
// device screens that reads it: a payload far outside what a wheel gives is
// cut to a hundred steps before it is negated or counted, so no value is ever
// negated past its range.
#pragma once

#include <algorithm>
#include <cstdint>

inline int32_t WheelSteps(int32_t payload) { return std::clamp<int32_t>(payload, -100, 100); }
