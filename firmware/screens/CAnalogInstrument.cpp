#include "firmware/screens/CAnalogInstrument.hpp"

#include <algorithm>
#include <cmath>

#include "firmware/core/IMeasurement.hpp"
#include "firmware/screens/CDispInstrument.hpp"
#include "firmware/screens/CGuiFiniteDial.hpp"
#include "firmware/screens/ScreenFonts.hpp"

namespace {
constexpr int kTallItem = 250;
}

CAnalogInstrument::CAnalogInstrument(const vt::params::ModuleFormat* format, bool bordersEnabled,
                                     const GuiArea& dialArea, int16_t left, int16_t top, int16_t right, int16_t bottom)
    : CActValue(format, bordersEnabled) {
    Full = Client = Clip = GuiArea(left, top, right, bottom);
    dial = new CGuiFiniteDial(dialArea, 180, 90, 0.0f, 100.0f, kDialStyle);
    dial->SetTickStep(10.0f);
    dial->SetTickLength(20);
    dial->SetNeedleColour(15);
    dial->SetNeedleLength(82);
    dial->SetLink(this);
    Add(dial, false);
    dial->SetValue(0.0f);
}

CAnalogInstrument::~CAnalogInstrument() {
    if (CGuiFiniteDial* d = dial) {
        if (d->Parent()) Remove(d, false);
        dial = nullptr;
        delete d;
    }
    Unlink();
}

// Linking to the same screen again lists the item there once more if its
// list had no room before.
void CAnalogInstrument::LinkTo(CDispInstrument* screen) {
    if (owner != nullptr) owner->UnregisterInstrument(this);
    owner = screen;
    if (owner != nullptr) owner->RegisterInstrument(this);
}

void CAnalogInstrument::ForgetDial(CGuiFiniteDial* gone) {
    if (dial == gone) dial = nullptr;
}

bool CAnalogInstrument::ShowsDial() const { return dial && dial->Parent() == this; }

void CAnalogInstrument::Setup(const GuiArea& area, const TDispChannel* channelRecord, const TDispSlot* slotEntry,
                              const TCounterSettings* counterSettings, uint16_t widest, uint16_t widestUnitWidth,
                              uint8_t itemColour, uint8_t borders) {
    CActValue::Setup(area, channelRecord, slotEntry, counterSettings, widest, widestUnitWidth, itemColour, borders);
    frame = area;
    colour = itemColour;
    digitalBox = GuiArea();
    const int width = area.Width(), height = area.Height();
    if (channel && channel->IsNumeric() && dial) {
        if (dial->Parent() != this) Add(dial, false);
        dial->SetRange(channel->rangeStart, channel->rangeEnd);
        dial->SetArea(area);
        dial->SetScaleColour(colour);
        // The dial's background is the item's white: a needle in the channel
        // colour stays visible.
        dial->SetNeedleColour(colour);
        dial->SetTickStep(0.1f * (channel->rangeEnd - channel->rangeStart));
        dial->SetCentre(static_cast<int16_t>(Client.Right - 10),
                        static_cast<int16_t>(Client.Bottom - (height > kTallItem ? 30 : 10)));
        int radius = std::min(width - width * 20 / 100, height - height * 35 / 100);
        if (height < kTallItem) radius -= 8;
        dial->SetRadius(static_cast<uint16_t>(std::max(radius, 0)));
        for (uint16_t k = 0; k < 4; ++k) {
            const TDispLimit* limit = k < channel->limitCount ? channel->limits[k] : nullptr;
            const bool on = limit && (limit->type == 1 || limit->type == 2);
            dial->SetLimitMarker(k, on ? limit->value : 0.0, on);
        }
    } else {
        if (dial && dial->Parent() == this) Remove(dial, false);
        if (slot && slot->showsBar) {
            const int cx = area.Left + (area.Right - area.Left) / 2, cy = area.Top + (area.Bottom - area.Top) / 2;
            digitalBox = GuiArea(cx - 25, cy - 15, cx + 25, area.Bottom - 10);
        }
    }
    emptyState = GuiColorSet(colour, colour, 0);
    filledState = GuiColorSet(colour, colour, GuiFill);
    textTop = static_cast<int16_t>(Client.Top + kNameLine);
    // The value row must fit the box: a font is taken smaller only when the
    // text would not fit across or its row would reach below the client area.
    int font = ChooseFont(Client.Width(), Client.Height());
    while (font > 0 && textTop + 2 + ValueFontHeight(font) > Client.Bottom + 1) --font;
    // In two rows the value row reaches down to the dial's arc: it starts a
    // font smaller, and smaller still until the row (the value may stand
    // anywhere on it, the unit at its end) keeps clear of the arc and ticks.
    if (height < kTallItem && ShowsDial()) {
        if (font > 0) --font;
        while (font > 0 && !RowClearOfDial(font)) --font;
    }
    fontIndex = static_cast<uint32_t>(font);
    for (int i = font; i >= 1; --i) {
        valueY[i] = static_cast<int16_t>(textTop + 2);
        unitY[i] = static_cast<int16_t>(valueY[i] + ValueFontHeight(i) - 16 - UnitOffset(i));
    }
    valueY[0] = unitY[0] = static_cast<int16_t>(textTop + 2);
    nameAt = GuiPos(Client.Left + 2, Client.Top - 1);
    nameBand = GuiArea(Client.Left, nameAt.Y, Client.Left + 4 + widestName, nameAt.Y + kNameLine);
    modeSymbolAt = GuiPos(nameAt.X + widestName + 6, Client.Top);
    valueColours = GuiColorSet(Colors[2], Colors[2], 0);
    nameColours = GuiColorSet(Colors[3], Colors[3], 0);
    Update();
}

bool CAnalogInstrument::RowClearOfDial(int font) const {
    // The arc's line is two pixels wide; one more keeps the text off it.
    constexpr int kClearance = 3;
    const int top = textTop + 2, bottom = top + ValueFontHeight(font) - 1;
    const GuiPos centre = dial->Centre();
    // The row's point nearest to the centre, which lies below and right of it.
    const int dx = centre.X - std::clamp<int>(centre.X, valueLeft, valueRightNoUnit);
    const int dy = centre.Y - std::clamp<int>(centre.Y, top, bottom);
    const int reach = dial->GetRadius() + kClearance;
    return dx * dx + dy * dy >= reach * reach;
}

void CAnalogInstrument::UpdateInstrument() {
    Update();
    if (!channel || !channel->IsNumeric()) return;
    if (measurement) measurement->GetActValue(static_cast<uint32_t>(channel->kind), channelNumber, 1, &value, &status);
    // A value that is no number leaves the needle where it is; the dial holds
    // the infinities to its ends.
    if (dial && !std::isnan(value)) dial->SetValue(static_cast<float>(value));
}

void CAnalogInstrument::Draw() {
    if (!IsVisible()) return;
    InvalidateClient();
    BeginDraw();
    Rectangle(Full, GuiColorSet(Colors[0], Colors[0], GuiFill), 0);
    DrawChildren();
    if (channel) {
        if (channel->IsBinary() && slot && slot->showsBar)
            Rectangle(digitalBox, value > 0.5 ? filledState : emptyState, 4);
        const bool normal = NormalBand() || (channel->IsBinary() && *shownMode < 5);
        const uint8_t band = normal ? Colors[1] : extraColours[1];
        const uint8_t ink = normal ? nameColours.Line : extraColours[0];
        Rectangle(nameBand, GuiColorSet(band, band, GuiFill), 1);
        DrawText(nameAt, channel->name, GuiColorSet(ink, band, 0), &FontText26);
        const char16_t mode[2] = {ModeSymbol(), u'\0'};
        if (mode[0]) DrawText(modeSymbolAt, mode, nameColours, &FontSymbol26);
        if (statusSymbols[0]) {
            const int width = TextWidth(statusSymbols, &FontSymbol26);
            DrawText(GuiPos(Client.Right - 1 - width, nameAt.Y), statusSymbols, nameColours, &FontSymbol26);
        }
        const Fit fit = FitValue();
        if (fit.text[0]) DrawText(GuiPos(fit.x, valueY[fit.font]), fit.text, valueColours, ValueFont(fit.font));
        if (fit.unit && unitText && unitText[0])
            DrawText(GuiPos(unitX, unitY[fit.font]), unitText, valueColours, &FontText16);
        if (Client.Height() > kTallItem && ShowsDial()) {
            const int radius = dial->GetRadius();
            DrawText(GuiPos(frame.Right - radius - TextWidth(channel->startText, &FontText16), frame.Bottom - 25),
                     channel->startText, valueColours, &FontText16);
            DrawText(GuiPos(frame.Right - 10 - TextWidth(channel->endText, &FontText16), frame.Bottom - radius - 55),
                     channel->endText, valueColours, &FontText16);
        }
    }
    Rectangle(frame, GuiColorSet(0, 0, 0), 1);
    EndDraw();
}
