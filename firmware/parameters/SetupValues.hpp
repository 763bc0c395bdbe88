// Reading and presetting parameters of a module's value record by name, for
// the handler functions. A name the module lacks reads 0 and stores nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "firmware/parameters/DeviceTexts.hpp"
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

// Values of other widths (dates, times, IP addresses) as bytes: a read
// answers false, leaving `out` alone, when the name or the width does not
// fit; a write of the wrong width stores nothing.
bool ReadBytes(const ValueRecord& record, std::string_view name, std::uint32_t instance, std::span<std::byte> out);
// With the changed-byte rule, as an edit does.
void WriteBytes(ValueRecord& record, std::string_view name, std::uint32_t instance, std::span<const std::byte> value);
// Without touching the changed byte (values a handler refreshes for display).
void PresetBytesValue(ValueRecord& record, std::string_view name, std::uint32_t instance,
                      std::span<const std::byte> value);

// Copies a text value into another (with the changed-byte rule).
void CopyTextValue(ValueRecord& record, std::string_view from, std::string_view to);

// The list text of an entry of a setup parameter's list in the setup's
// language, formatted into a caller's buffer with the number and up to two
// texts (FormatBounded); null when the value is not in the list.
const char16_t* FormatListEntry(std::string_view param, std::uint16_t entry, std::uint32_t number,
                                std::uint16_t capacity, char16_t* buffer, std::u16string_view first = {},
                                std::u16string_view second = {});

// The format blocks of the setup and of the math editor, which the system
// settings keep alike, and the language the setup's texts are shown in.
ModuleFormat& SetupFormat();
ModuleFormat& MathEditorFormat();
Language SetupLanguage();

}  // namespace vt::params
