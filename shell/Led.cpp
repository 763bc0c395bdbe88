/*
 * Chooses the name of the picture for a lamp's state; the main form's Snapshot puts it into each
 * lamp control for the page.
 */
#include "shell/Led.hpp"

namespace shell {

std::string_view LedPicture(const TLed& led) {
    // Both tables are indexed by the value of TLedFarbeTyp, so their order must follow the
    // enumeration.
    static constexpr std::string_view lit[] = {"LED2_ROT",      "LED2_BLAU", "LED2_GRUEN", "LED2_GELB",
                                               "LED2_MANGENTA", "LED2_GRAU", "LED2_CYAN",  "LED2_WEISS"};
    static constexpr std::string_view dark[] = {"LED2_ROT_DUNKEL",  "LED2_BLAU_DUNKEL",     "LED2_GRUEN_DUNKEL",
                                                "LED2_GELB_DUNKEL", "LED2_MANGENTA_DUNKEL", "LED2_GRAU_DUNKEL",
                                                "LED2_CYAN_DUNKEL", "LED2_GRAU_DUNKEL"};
    if (!led.Visible) return "LED2_NOTVISIBLE";
    if (!led.Enabled) return "LED2_DISABLED";
    // The mask keeps any value within the eight entries: 9 would select entry 1.
    const auto colour = static_cast<std::size_t>(led.LedFarbe) & 7;
    return led.LedEinAus == TLedEinAusTyp::Ein ? lit[colour] : dark[colour];
}

}  // namespace shell
