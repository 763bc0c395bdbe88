// The setup change scan: after a changed setup was saved, one event-log
// entry per changed area. The nodes that own an OnChildChanged handler turn
// the setup's changed bytes into flags; the scan posts one entry per raised
// flag and clears flags and changed bytes. A factory setup (flag 0) replaces
// every other entry. Flags and changed bytes are guarded by the setup lock.
#pragma once

#include <cstdint>

namespace vt::params {

inline constexpr std::uint16_t kScanFlagCount = 213;

// Posts one entry: the shape of PostEvent. Tests and benchmarks put their
// own poster in; the firmware's is PostEvent.
using ScanPoster = void (*)(double time, std::uint8_t repeatedHour, std::uint32_t eventClass, const char16_t* text,
                            const char16_t* userId, const char16_t* userName, std::uint8_t noDefaultUser,
                            const char16_t* code, std::uint32_t detail);
// null puts PostEvent back.
void SetScanPoster(ScanPoster poster);

// All 213 flags to 0.
void ClearSetupScanFlags();
// The factory setup was loaded (flag 0).
void RaiseFactoryResetFlag();
// Raises flag `index` (ignored past the table).
void RaiseScanFlag(std::uint16_t index);
bool ScanFlag(std::uint16_t index);
// Turns the live setup's changed bytes into entries and clears everything.
void LogSetupChanges();

}  // namespace vt::params
