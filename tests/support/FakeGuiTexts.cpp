/*
 * Looks a display text up by number in a fixed table compiled in here: GetGuiText finds the row by
 * id, then picks the language column.
 */
#include "support/FakeGuiTexts.hpp"

namespace {

struct Text {
    std::uint16_t id;
    const char16_t* english;
    const char16_t* german;  // null: not known, English is used
};

// The forms with %d and %% are printf patterns and are handed out unformatted, so the number is
// still to be put in. Ids need to stay unique, since the search takes the first match.
constexpr Text kTexts[] = {
    {22, u"%d%% media full", u"%d%% Medium voll"},
    {48, u"Open circuit!", u"Leitungsbruch!"},
    {49, u"Overrange!", u"\u00DCberbereich!"},
    {50, u"Under range!", u"Unterbereich!"},
    {51, u"Invalid value!", u"Ung\u00FCltiger Wert!"},
    {63, u"Analog %d...%d", u"Analog %d..%d"},
    {64, u"Digital %d..%d", u"Digital %d..%d"},
    {65, u"Communication", u"Kommunikation"},
    {66, u"Power supply", u"Netzteil"},
    {75, u"Firmware update:", nullptr},
    {105, u"Power off", nullptr},
    {106, u"Power on", nullptr},
    {107, u"System restart", nullptr},
    {108, u"Setup flash error", nullptr},
    {110, u"int. memory deleted", nullptr},
    {361, u"End of summer time", nullptr},
    {362, u"Beginning of summer time", nullptr},
    {370, u"SRAM has been defragmented", nullptr},
    {372, u"Date/time of the device have not yet been set!", nullptr},
    {375, u"Simulation started", nullptr},
    {376, u"Simulation ended", nullptr},
    {382, u"Analog card %d out of order!", nullptr},
    {383, u"Digital card out of order!", nullptr},
    {384, u"Power supply out of order!", nullptr},
    {386, u"Analog card %d is not calibrated!", nullptr},
};

}  // namespace

const char16_t* FakeGuiTexts::GetGuiText(std::uint8_t language, std::uint16_t id) const {
    if (language >= 5) return u"";
    // With language 0, id 49 gives the German form, while id 75 has none and gives "Firmware
    // update:"; language 1 gets the English column for both.
    for (const auto& text : kTexts)
        if (text.id == id) return (language == 0 && text.german != nullptr) ? text.german : text.english;
    return u"";
}
