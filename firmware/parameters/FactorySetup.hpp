// Module defaults and the card-dependent factory setup.
#pragma once

#include <cstdint>

#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/ValueRecord.hpp"

namespace vt::params {

// Copies the setup's default image (its default texts included) over the
// record; the changed bytes stay as they are.
void LoadSetupDefaults(ValueRecord& setup);
// Sets every changed byte of a module's record to 0 (6551 for the setup,
// 590 user management, 833 operating menu, 2 calibration).
void ClearModuleRecordSetup(ValueRecord& record);
// Copies the calibration module's 4-byte default image.
void LoadCalibrationDefaults(ValueRecord& calibration);

// The factory setup: defaults followed by presets that depend on the fitted
// cards. Every caller passes language index 2; `all` configures every
// channel of an analog card instead of only the first. The changed bytes
// are left alone (the setup controller clears them when it takes over).
void LoadFactorySetup(ValueRecord& setup, Language language, bool all);

// The remembered temperature unit: the TEMP_DIM for which the channel units
// and ranges were last set.
std::uint16_t RememberedTemperatureUnit();
void SetRememberedTemperatureUnit(std::uint16_t unit);

// With SZNZ_MOD 2: fills the summer-time start and end rules of the setup's
// region (SZNZ_REG) for the clock's current year (2007 without a clock).
void ApplySummerTimeRules(ValueRecord& setup);

}  // namespace vt::params
