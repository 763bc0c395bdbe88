/*
 * Works out the text positions of a value box once in SetupLayout and paints from them in Draw.
 * Draw looks the rows up by the font that FitValue returns, so rows are kept for the chosen font
 * and for each smaller one.
 */
#include "firmware/screens/CActValueDigital.hpp"

#include "firmware/screens/ScreenFonts.hpp"

CActValueDigital::CActValueDigital(const vt::params::ModuleFormat* format, bool bordersEnabled)
    : CActValue(format, bordersEnabled) {}

CActValueDigital::~CActValueDigital() = default;

void CActValueDigital::SetupLayout(const GuiArea& area, const TDispChannel* channelRecord, const TDispSlot* slotEntry,
                                   const TCounterSettings* counterSettings, uint16_t widest, uint16_t widestUnitWidth,
                                   uint8_t colour, uint8_t borders) {
    // The positions below are taken from Client and widestName, so Setup has to come before them.
    Setup(area, channelRecord, slotEntry, counterSettings, widest, widestUnitWidth, colour, borders);
    const int L = Client.Left, T = Client.Top, B = Client.Bottom;
    fontIndex = static_cast<uint32_t>(ChooseFont(Client.Width(), Client.Height()));
    valueAreaTop = static_cast<int16_t>(T + kNameLine);
    const int V = valueAreaTop;
    for (int i = static_cast<int>(fontIndex); i >= 1; --i) {
        // Centres the font below the name line: with V = 25, B = 100 and a font height of 40, the
        // row starts at 25 + (100 - 25 - 1 - 40) / 2 = 42.
        valueY[i] = static_cast<int16_t>(V + (B - V - 1 - ValueFontHeight(i)) / 2);
        // Lines the unit up with the foot of the value, not its top: a value at 42 with height 40
        // and unit offset 6 puts the unit at 60.
        unitY[i] = static_cast<int16_t>(valueY[i] + ValueFontHeight(i) - 16 - UnitOffset(i));
    }
    // Font 0 is laid out as 16 high, like the unit text, so both share one top.
    valueY[0] = unitY[0] = static_cast<int16_t>(V + (B - V - 1 - 16) / 2);
    nameAt = GuiPos(L + 2, T - 1);
    nameBand = GuiArea(L, T, L + 4 + widestName, T + kNameLine);
    modeSymbolAt = GuiPos(L + 2 + widestName + 6, T - 1);
    statusAt = GuiPos(Client.Right - 1, T - 1);
    Update();
}

void CActValueDigital::Draw() {
    if (!IsVisible()) return;
    BeginDraw();
    DrawBackground();
    if (channel) {
        const bool normal = NormalBand();
        const uint8_t band = normal ? Colors[1] : extraColours[1];
        const uint8_t ink = normal ? Colors[3] : extraColours[0];
        Rectangle(nameBand, GuiColorSet(band, band, GuiFill), 0);
        DrawText(nameAt, channel->name, GuiColorSet(ink, band, 0), &FontText26);
        const GuiColorSet symbols(Colors[3], Colors[3], 0);
        const char16_t mode[2] = {ModeSymbol(), u'\0'};
        if (mode[0]) DrawText(modeSymbolAt, mode, symbols, &FontSymbol26);
        if (statusSymbols[0]) {
            const int width = TextWidth(statusSymbols, &FontSymbol26);
            // statusAt is the right end of the symbols, so a longer string grows to the left.
            DrawText(GuiPos(statusAt.X - width, statusAt.Y), statusSymbols, symbols, &FontSymbol26);
        }
        const Fit fit = FitValue();
        const GuiColorSet ink2(Colors[2], Colors[2], 0);
        if (fit.text[0]) DrawText(GuiPos(fit.x, valueY[fit.font]), fit.text, ink2, ValueFont(fit.font));
        if (fit.unit && unitText && unitText[0]) DrawText(GuiPos(unitX, unitY[fit.font]), unitText, ink2, &FontText16);
    }
    DrawChildren();
    EndDraw();
}
