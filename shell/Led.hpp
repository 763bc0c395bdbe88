#pragma once
// The indicator lamp (TLed): eight colours, lit or dark, and the picture a
// lamp shows. The page draws the same pictures by these names.

#include <cstdint>
#include <string_view>

namespace shell {

enum class TLedFarbeTyp : std::uint8_t { Rot = 0, Blau, Gruen, Gelb, Mangenta, Grau, Cyan, Weiss };
enum class TLedEinAusTyp : std::uint8_t { Aus = 0, Ein = 1 };

struct TLed {
    TLedFarbeTyp LedFarbe = TLedFarbeTyp::Rot;
    TLedEinAusTyp LedEinAus = TLedEinAusTyp::Aus;
    bool Enabled = true;
    bool Visible = true;
};

// The bitmap a lamp shows: lit or dark of its colour (white has no dark
// picture of its own and shows grey dark), "LED2_DISABLED" when disabled,
// "LED2_NOTVISIBLE" when hidden (which wins).
std::string_view LedPicture(const TLed& led);

}  // namespace shell
