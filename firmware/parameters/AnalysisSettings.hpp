// The signal-analysis settings (node M_S_AUSW) and what the channel areas
// ask of them.
#pragma once

namespace vt::params {

// A totalizer was switched on: with all four analyses off, analysis 2
// becomes the daily analysis (marked changed); otherwise nothing changes.
void EnsureAnalysis();

}  // namespace vt::params
