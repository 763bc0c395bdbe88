// The period of an analysis as the signal-analysis window shows it.
#pragma once

#include <cstdint>

namespace vt::params {

inline constexpr std::uint16_t kPeriodTextLength = 56;

// Start and end (day counts since 1899-12-30) with the main menu's date
// pattern and, with `withTime`, its long time pattern; the 12-hour clock of
// the active setup joins them with "..", otherwise " .. ". At most 56
// characters into `out` (57 units), terminated. Takes the setup lock.
char16_t* FormatPeriodText(double start, double end, char16_t* out, bool withTime);

}  // namespace vt::params
