#include "firmware/parameters/DeviceTexts.hpp"

#include <array>

namespace vt::params {
namespace generated {
extern const char16_t* const kGuiTexts[kLanguageCount][kGuiTextCount];
}

namespace {
constexpr std::array<std::uint16_t, kLanguageCount> kLanguageValues{0, 7, 8, 10, 13};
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
    language = l == kNoLanguage ? kEnglish : l;
    logLanguage = LogLanguageOf(language);
}

std::u16string_view GuiText(Language language, std::uint16_t id) {
    if (id == kUsageBufferTextId) {
        // Up to the terminator, and never past the buffer: a handler may fill all of it.
        const std::u16string_view whole(gUsageBuffer, kUsageBufferLength);
        return whole.substr(0, whole.find(u'\0'));
    }
    if (language >= kLanguageCount || id >= kGuiTextCount) return {};
    return generated::kGuiTexts[language][id];
}

std::span<char16_t, kUsageBufferLength> UsageBuffer() { return std::span<char16_t, kUsageBufferLength>(gUsageBuffer); }

}  // namespace vt::params
