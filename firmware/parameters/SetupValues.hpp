// Reading and presetting parameters of a module's value record by name, for
// the handler functions. A name the module lacks reads 0 and stores nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "firmware/parameters/SignalRangePresets.hpp"
#include "firmware/parameters/ValueRecord.hpp"

namespace vt::params {

// The live record of the setup, which the handlers work on (their caller
// holds the setup lock).
ValueRecord& LiveSetup();

// Texts handed to ValidateInput arrive terminated within this many units.
inline constexpr std::size_t kEnteredTextUnits = 31;
// The length of an entered text (counted up to its terminator, at most 30).
std::size_t EnteredTextLength(const void* newValue);
// The shared name check of the setup's user-given names: 1 for a text of at
// least one character, else GUI text 174.
std::uint16_t CheckNameInput(std::uint16_t instance, const void* newValue);

// The record of a parameter by name; null when the module has none.
const Record* ParamOf(const ValueRecord& record, std::string_view name);

std::uint32_t ReadValue(const ValueRecord& record, std::string_view name, std::uint32_t instance = 0);
// Stores without touching the changed byte (defaults and presets).
void PresetValue(ValueRecord& record, std::string_view name, std::uint32_t instance, std::uint32_t value);
void PresetNumberValue(ValueRecord& record, std::string_view name, std::uint32_t instance, PresetNumber number);
void PresetTextValue(ValueRecord& record, std::string_view name, std::uint32_t instance, std::u16string_view text);
// Stores with the changed-byte rule, as an edit does.
void WriteValue(ValueRecord& record, std::string_view name, std::uint32_t instance, std::uint32_t value);
// Sets the changed byte of an instance.
void MarkChanged(ValueRecord& record, std::string_view name, std::uint32_t instance);

}  // namespace vt::params
