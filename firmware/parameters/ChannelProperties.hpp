// Channel properties and signal-group checks: pure functions of a setup
// record (the live one, a copy, or the main control manager's applied block)
// and the card configuration. The signal groups, the setup exit check, the
// factory setup and the main control manager's validation share them.
//
// Channel numbers: 0 none, 1..40 analog input, 41..54 digital input 1..14,
// 55..62 maths channel 1..8; a stored value above 62 names no channel and
// answers as 0 does.
#pragma once

#include <cstdint>

#include "firmware/parameters/ValueRecord.hpp"

namespace vt::params {

inline constexpr std::uint16_t kLastChannel = 62;
inline constexpr std::uint16_t kGroupCount = 10;
inline constexpr std::uint16_t kGroupSlotCount = 8;

// Display modes of a group slot.
inline constexpr std::uint16_t kModeOff = 0;
inline constexpr std::uint16_t kModeValue = 1;
inline constexpr std::uint16_t kModeTotalizer = 9;

// The channel and mode parameters of the eight slots, blue to brown.
extern const char* const kGroupSlotNames[kGroupSlotCount];
extern const char* const kGroupSlotModeNames[kGroupSlotCount];

bool HasCurrentValue(const ValueRecord& setup, std::uint16_t channel);
bool HasTotalizer(const ValueRecord& setup, std::uint16_t channel);
bool IsDisplayModeAllowed(const ValueRecord& setup, std::uint16_t channel, std::uint16_t mode);
std::uint16_t DefaultDisplayMode(const ValueRecord& setup, std::uint16_t channel);
// mode := the default mode; `changed` is set when that replaced another mode.
void SetDefaultDisplayMode(const ValueRecord& setup, std::uint16_t channel, std::uint16_t& mode, bool& changed);
// True when the mode is allowed for the channel (always for channel 0);
// otherwise the mode becomes the default one, `changed` is set and the
// answer is false.
bool CheckSlotMode(const ValueRecord& setup, std::uint16_t channel, std::uint16_t& mode, bool& changed);
// The channel becomes 0 when it names an analog input without range, a
// digital input that is switched off, a maths channel that is not on, or no
// channel at all.
void DropMissingChannel(const ValueRecord& setup, std::uint16_t& channel);
// Whether group g may hold the channel beside the other groups: the first
// other group (in group order, groups with both cycles off skipped) that
// holds it decides by equal save and alarm cycles.
bool ChannelCyclesConsistent(const ValueRecord& setup, std::uint16_t group, std::uint16_t channel);
// 1 when every slot's channel of group g is consistent, else GUI text 302.
std::uint16_t GroupCyclesConsistent(const ValueRecord& setup, std::uint16_t group);
// 1 when the channel may go into group g, else GUI text 301.
std::uint16_t SlotChannelCheck(const ValueRecord& setup, std::uint16_t group, std::uint16_t channel);

}  // namespace vt::params
