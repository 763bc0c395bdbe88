/*
 * Turns stored setup values into texts: language values into table indexes, text ids into GUI
 * texts, and format numbers into date and time patterns. The pattern setters take their text from
 * the lookup functions and copy it into a ModuleFormat, and UpdateFormat then carries the
 * differences from one such block to another. The usage buffer is a single shared array, so a view
 * returned for its text id shows whatever was written there last.
 */
#include "firmware/parameters/DeviceTexts.hpp"

#include <algorithm>
#include <array>
#include <iterator>

namespace vt::params {
namespace generated {
extern const char16_t* const kGuiTexts[kLanguageCount][kGuiTextCount];
}

namespace {
// The position is the language index, so the order has to match the Language values: list value 8
// stands at position 2 and gives language 2.
constexpr std::array<std::uint16_t, kLanguageCount> kLanguageValues{0, 7, 8, 10, 13};
constexpr std::array<std::u16string_view, 6> kDatePatterns{u"DD.MM.YYYY", u"MM/DD/YYYY", u"YYYY-MM-DD",
                                                           u"DD.MM.YY",   u"MM/DD/YY",   u"YY-MM-DD"};
constexpr std::array<std::u16string_view, 2> kShortTimePatterns{u"HH:NN", u"HH:NN AMPM"};
constexpr std::array<std::u16string_view, 2> kLongTimePatterns{u"HH:NN:SS", u"HH:NN:SS AMPM"};

// Cuts the text to N - 1 units and clears all the rest, so the field stays terminated and nothing
// of a longer earlier pattern remains. "DD.MM.YYYY" in a field of 21 units copies 10 and zeroes
// 11.
template <std::size_t N>
void CopyField(char16_t (&field)[N], std::u16string_view text) {
    const std::size_t n = std::min(text.size(), N - 1);
    std::copy_n(text.data(), n, field);
    std::fill(field + n, field + N, u'\0');
}
char16_t gUsageBuffer[kUsageBufferLength];
}  // namespace

Language LanguageOfValue(std::uint16_t value) {
    for (std::size_t i = 0; i < kLanguageValues.size(); ++i)
        if (kLanguageValues[i] == value) return static_cast<Language>(i);
    return kNoLanguage;
}

std::uint16_t ValueOfLanguage(Language language) {
    return language < kLanguageCount ? kLanguageValues[language] : kNoLanguage;
}

Language LogLanguageOf(Language language) {
    if (language == kGerman) return kGerman;
    return language < kLanguageCount ? kEnglish : kNoLanguage;
}

void ModuleFormat::SetLanguageFromValue(std::uint16_t value) {
    const Language l = LanguageOfValue(value);
    // The fallback comes before the log language is derived, so both end up English for an unknown
    // value.
    language = l == kNoLanguage ? kEnglish : l;
    logLanguage = LogLanguageOf(language);
}

std::u16string_view GuiText(Language language, std::uint16_t id) {
    // Tested before the table limits, because 999 lies above kGuiTextCount and would otherwise
    // give an empty text.
    if (id == kUsageBufferTextId) {
        // Up to the terminator, and never past the buffer: a handler may fill all of it.
        const std::u16string_view whole(gUsageBuffer, kUsageBufferLength);
        return whole.substr(0, whole.find(u'\0'));
    }
    if (language >= kLanguageCount || id >= kGuiTextCount) return {};
    return generated::kGuiTexts[language][id];
}

std::u16string_view DatePatternOf(std::uint32_t dateFormat) {
    return kDatePatterns[dateFormat < kDatePatterns.size() ? dateFormat : 0];
}
std::u16string_view ShortTimePatternOf(std::uint32_t timeFormat) {
    return kShortTimePatterns[timeFormat < kShortTimePatterns.size() ? timeFormat : 0];
}
std::u16string_view LongTimePatternOf(std::uint32_t timeFormat) {
    return kLongTimePatterns[timeFormat < kLongTimePatterns.size() ? timeFormat : 0];
}

void SetDatePattern(ModuleFormat& format, std::uint32_t dateFormat) {
    CopyField(format.datePattern, DatePatternOf(dateFormat));
}

void SetTimePatterns(ModuleFormat& format, std::uint32_t timeFormat) {
    CopyField(format.shortTimePattern, ShortTimePatternOf(timeFormat));
    CopyField(format.longTimePattern, LongTimePatternOf(timeFormat));
}

void UpdateFormat(ModuleFormat& target, const ModuleFormat& wanted) {
    // Compares up to the terminator, so units behind it do not count as a difference.
    const auto same = [](const auto& field, const auto& value) { return std::u16string_view(field) == value; };
    if (target.language == wanted.language && target.logLanguage == wanted.logLanguage &&
        target.releaseCode == wanted.releaseCode && target.setPointCode == wanted.setPointCode &&
        target.decimalSeparator == wanted.decimalSeparator && same(target.datePattern, wanted.datePattern) &&
        same(target.shortTimePattern, wanted.shortTimePattern) && same(target.longTimePattern, wanted.longTimePattern))
        return;
    vt::format::Store(target.language, wanted.language);
    vt::format::Store(target.logLanguage, wanted.logLanguage);
    vt::format::Store(target.decimalSeparator, wanted.decimalSeparator);
    target.releaseCode = wanted.releaseCode;
    target.setPointCode = wanted.setPointCode;
    // Both arrays have the same length, so copying the whole source fits and brings its terminator
    // along.
    const auto update = [&same](auto& field, const auto& value) {
        if (!same(field, value)) std::copy(std::begin(value), std::end(value), std::begin(field));
    };
    update(target.datePattern, wanted.datePattern);
    update(target.shortTimePattern, wanted.shortTimePattern);
    update(target.longTimePattern, wanted.longTimePattern);
}

std::span<char16_t, kUsageBufferLength> UsageBuffer() { return std::span<char16_t, kUsageBufferLength>(gUsageBuffer); }

}  // namespace vt::params
