// Device texts: the GUI text table, the usage buffer (text id 999), the
// languages and the module format block.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "firmware/core/FormatFields.hpp"
#include "firmware/parameters/ParamModel.hpp"

namespace vt::params {

inline constexpr std::uint16_t kGuiTextCount = 392;
inline constexpr std::uint16_t kUsageBufferTextId = 999;
inline constexpr std::size_t kUsageBufferLength = 351;  // 350 characters and the terminator
inline constexpr Language kNoLanguage = 255;

// Language index of a `LANGUAGE` list value (0, 7, 8, 10, 13); 255 otherwise.
Language LanguageOfValue(std::uint16_t value);
// `LANGUAGE` value of a language index; 255 for an index without a language.
std::uint16_t ValueOfLanguage(Language language);
// Language of the event-log texts: German for German, else English; 255 without a language.
Language LogLanguageOf(Language language);

// Format block of a module.
struct ModuleFormat {
    Language language = kEnglish;
    Language logLanguage = kEnglish;
    std::uint16_t releaseCode = 0;
    std::uint16_t setPointCode = 0;
    char decimalSeparator = ',';
    char16_t datePattern[21] = u"DD.MM.YYYY";
    char16_t shortTimePattern[15] = u"HH:NN";
    char16_t longTimePattern[16] = u"HH:NN:SS";

    // Sets language and log language from a `LANGUAGE` value; a value without
    // a device language selects English for both.
    void SetLanguageFromValue(std::uint16_t value);
};

// The language used for display: a stored index outside the five languages
// shows English.
inline Language DisplayLanguage(Language stored) { return stored < kLanguageCount ? stored : kEnglish; }

// GUI text of an id in a language: ids below 392 from the table, 999 the
// usage buffer, anything else (and languages >= 5) an empty text.
std::u16string_view GuiText(Language language, std::uint16_t id);
// The block's language is published atomically by the restart (it is read
// without the setup lock).
inline std::u16string_view GuiText(const ModuleFormat& format, std::uint16_t id) {
    return GuiText(vt::format::Load(format.language), id);
}

// The date and time patterns of the format blocks, by the setup's `F_DATE`
// (0 to 5) and `F_TIME` (0 and 1). A stored value outside those reads the
// first pattern, so a block filled from any stored value stays sound.
std::u16string_view DatePatternOf(std::uint32_t dateFormat);
std::u16string_view ShortTimePatternOf(std::uint32_t timeFormat);
std::u16string_view LongTimePatternOf(std::uint32_t timeFormat);
// Copies the patterns of the values into a block, cut to its fields.
void SetDatePattern(ModuleFormat& format, std::uint32_t dateFormat);
void SetTimePatterns(ModuleFormat& format, std::uint32_t timeFormat);
// Makes a block equal to another, writing only the fields that differ: the
// language, the log language and the decimal separator are published
// atomically (they are read without any lock); the screens and the menus read
// the patterns under the GUI lock, so a writer of a block they read holds the
// GUI lock and then the setup lock.
void UpdateFormat(ModuleFormat& target, const ModuleFormat& wanted);

// The usage buffer that handlers fill and name by text id 999.
std::span<char16_t, kUsageBufferLength> UsageBuffer();

}  // namespace vt::params
