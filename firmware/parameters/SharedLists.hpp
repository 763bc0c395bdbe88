// The hidden selection lists of the setup (node LISTEN), whose lists and
// handlers many parameters share, and the direct-access line (DIRECTAC).
// The shared handlers are bound here to the list parameters themselves; the
// channel, output and application areas bind them to their own records.
#pragma once

#include <cstdint>
#include <string_view>

#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/ValueRecord.hpp"

namespace vt::params {

inline constexpr std::uint16_t kLastAnalogChannel = 40;   // channel values 1..40
inline constexpr std::uint16_t kLastDigitalChannel = 54;  // 41..54
inline constexpr std::uint16_t kLastMathChannel = 62;     // 55..62

// Shown when the instance's analog input has a signal (A_SIGNAL not 0).
std::uint16_t VisibleWithSignal(std::uint16_t instance);
// Shown when the instance's analog input totalises (A_INTEGR not 0).
std::uint16_t VisibleWithTotalizer(std::uint16_t instance);

// Decimal places: the entries up to the most the instance's analog range
// allows (by TEMP_DIM and A_SIGRNG), and their texts with the setup's
// decimal separator in place of the first '.'.
// The fieldbus module's name ("Profibus DP", "Modbus", "DeviceNet") for a
// list's fieldbus entry; null without a known module.
const char16_t* FieldbusEntryText(std::uint16_t capacity, char16_t* buffer);

// Calculation factors: the preset of the selector's entry (0-9) goes into the
// factor parameter with its decimals and changed byte; any other entry
// becomes 10 "Free configuration" and leaves the factor as it is.
std::int16_t ApplyFactorPreset(std::string_view selector, std::string_view factor, std::uint16_t instance);
// A factor of 0 is refused (text 173).
std::uint16_t CheckNonZeroFactor(std::uint16_t instance, const void* newValue);

// A list's entry text with the setup's decimal separator in place of its
// first '.'; null when the list has no such entry.
const char16_t* EntryTextWithDecimalSeparator(const char* list, std::uint16_t entry, std::uint16_t capacity,
                                              char16_t* buffer);
std::uint16_t DecimalsEntryAllowed(std::uint16_t instance, std::uint16_t entry);
const char16_t* DecimalsEntryText(std::uint16_t instance, std::uint16_t entry, std::uint16_t capacity,
                                  char16_t* buffer);

// Channel lists: a channel is offered when it exists in the setup (an
// analog input with a range, a digital input with a function, a maths
// channel that is on, on a device with maths channels); its text is the
// channel's name, or the list's text with its number when the name is empty.
std::uint16_t ChannelEntryAllowed(std::uint16_t instance, std::uint16_t entry);
const char16_t* ChannelEntryText(std::uint16_t instance, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer);
// The same text read from another record of the setup's layout (the setup
// in force).
const char16_t* ChannelNameIn(const ValueRecord& setup, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer);

// Set-point lists: "Set point %d" with the set point's number; null for 0
// and for values past the list.
const char16_t* SetPointEntryText(std::uint16_t instance, std::uint16_t entry, std::uint16_t capacity,
                                  char16_t* buffer);

// Direct access: the setup parameter that the direct-access editor opens for
// a five-digit id and an instance; null when it refuses: an unknown id,
// "00000" (the direct-access line itself), an instance not below the
// parameter's count, or a line the parameter's IsVisible hides (0) or shows
// read-only (2).
const Record* ResolveDirectAccess(std::string_view id, std::uint32_t instance);

}  // namespace vt::params
