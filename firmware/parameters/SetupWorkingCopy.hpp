// The setup's working copy (the setup module's record, which the device's
// setup menu and PC software's remote edit change and "R" reads) and the
// setup in force it was loaded from. A change of the setup in force saved
// while the working copy is being edited (a set point under "Extras", the
// language from the main menu or the service interface) reaches the working
// copy wherever the edit has not written, and leaves the edit's writes in
// place, so that taking the edit over later keeps both.
//
// The setup in force is the main control manager's applied block: as many
// bytes as the setup module's record. Callers may hold the setup lock; each
// operation takes it.
#pragma once

#include <cstdint>

namespace vt::params {

// The working copy becomes the setup in force.
void LoadWorkingCopy(const std::uint8_t* setupInForce);
// The working copy as it stands is the setup in force (read from the saved
// setup at start).
void MarkWorkingCopyLoaded();
// The setup in force changed: every parameter instance that the working copy
// still holds as it was loaded takes the new value; one written since stays.
// Before anything was loaded the working copy takes the whole setup.
void TakeSetupInForce(const std::uint8_t* setupInForce);

}  // namespace vt::params
