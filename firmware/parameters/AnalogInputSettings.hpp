// The analog input settings: what the linearisation pages and the tests
// share with the handlers of the analog channels.
#pragma once

#include <cstdint>
#include <string_view>

#include "firmware/parameters/ParamModel.hpp"

namespace vt::params {

inline constexpr std::uint16_t kAnalogChannels = 40;
inline constexpr std::uint16_t kSignalOff = 0;
inline constexpr std::uint16_t kSignalCurrent = 1;
inline constexpr std::uint16_t kSignalVoltage = 2;
inline constexpr std::uint16_t kSignalRtd = 3;
inline constexpr std::uint16_t kSignalThermocouple = 4;
inline constexpr std::uint16_t kSignalPulse = 5;
inline constexpr std::uint16_t kSignalFrequency = 6;
inline constexpr std::uint16_t kSignalFieldbus = 7;

// The channel's A_SIGNAL; a stored value above 7 reads as switched off.
std::uint16_t SignalOf(std::uint16_t channel);
// Whether slot channel/4 holds an analog card (channels 0..19).
bool HasAnalogCard(std::uint16_t channel);

// The signal type whose line was drawn last (or set last): a change between
// current and voltage keeps the user's scaling. Guarded by the setup lock.
std::uint16_t PreviousSignalType();
void SetPreviousSignalType(std::uint16_t signal);

// A setup record of any kind by its name (nodes and text lines too); null
// when there is none. A scan: callers keep what they look up.
const Record* NamedSetupRecord(std::string_view name);

// A node's title "…%d" with the number, followed by " (active)" when
// `active`; at most 56 characters and the buffer's room.
const char16_t* ActiveNodeTitle(const Record* node, std::uint16_t number, bool active, std::uint16_t maxLength,
                                char16_t* buffer);

}  // namespace vt::params
