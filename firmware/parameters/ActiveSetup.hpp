// The setup record in force (the main control manager's applied block,
// registered as a service link) seen through the setup module's layout, for
// the menus that read or write it beside the edited setup: the outputs'
// simulation, the calibration's channel names, the operating menu's set
// points and analyses. Callers hold the setup lock.
#pragma once

#include <optional>

#include "firmware/parameters/ValueRecord.hpp"

namespace vt::params {

// A view of the registered record; none without the link. Its changed bytes
// are scratch of this view's own, never the edited setup's.
std::optional<ValueRecord> ActiveSetupView();

}  // namespace vt::params
