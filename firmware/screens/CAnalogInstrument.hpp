// CAnalogInstrument: one item of the instrument screen. A value box whose
// analog or numeric maths channel is shown on a quarter-circle dial with its
// range labels, and whose binary channel is shown as a state box, with the
// channel's name, symbols and value text above.
#pragma once

#include "firmware/screens/CActValue.hpp"

class CDispInstrument;
class CGuiFiniteDial;

class CAnalogInstrument : public CActValue {
public:
    static constexpr uint16_t kDialStyle = 0x4160;

    CAnalogInstrument(const vt::params::ModuleFormat* format, bool bordersEnabled, const GuiArea& dialArea,
                      int16_t left, int16_t top, int16_t right, int16_t bottom);
    ~CAnalogInstrument() override;

    void Setup(const GuiArea& area, const TDispChannel* channel, const TDispSlot* slot,
               const TCounterSettings* counters, uint16_t widestName, uint16_t widestUnit, uint8_t colour,
               uint8_t borderFlags) override;
    void UpdateInstrument();
    void Draw() override;

    const TDispChannel* GetChannel() const { return channel; }
    uint8_t GetColour() const { return colour; }
    CGuiFiniteDial* Dial() const { return dial; }
    bool ShowsDial() const;
    const GuiArea& DigitalBox() const { return digitalBox; }
    int16_t ValueTop(int font) const { return valueY[font < 0 || font >= kFonts ? 0 : font]; }
    // The dial tells its item that it goes.
    void ForgetDial(CGuiFiniteDial* gone);
    // The screen that lists the item: the new one registers it, the one
    // before forgets it (null: none). Unlink leaves the screen's list.
    void LinkTo(CDispInstrument* screen);
    CDispInstrument* GetOwner() const { return owner; }
    void Unlink() { LinkTo(nullptr); }

private:
    // Whether the value row in that font keeps clear of the dial's arc.
    bool RowClearOfDial(int font) const;

    CGuiFiniteDial* dial = nullptr;
    CDispInstrument* owner = nullptr;
    uint8_t colour = 0;
    int16_t valueY[5] = {};
    int16_t textTop = 0;
    int16_t unitY[kFonts] = {};
    GuiArea nameBand;
    GuiPos nameAt, modeSymbolAt;
    GuiArea frame;
    GuiColorSet nameColours, valueColours, filledState, emptyState;
    GuiArea digitalBox;
};
