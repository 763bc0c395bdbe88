// CDispInstrument: the measured-value screen that shows the channels of the
// current group as analog instruments, one item per used slot (up to 8): one
// row for up to three, two rows of four columns for more. Status line 1
// cycles through the analog channels' descriptions.
#pragma once

#include "firmware/screens/CAnalogInstrument.hpp"
#include "firmware/screens/CDispBasicWindow.hpp"

class CDispInstrument : public CDispBasicWindow {
public:
    static constexpr uint8_t kDisplayType = 8;
    static constexpr uint8_t kDescriptionFill = 245;

    CDispInstrument(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style, const TWindowLayout* layout,
                    const char* name, uint8_t tagFlag, RtThread* thread);
    ~CDispInstrument() override;

    void NoteDisplayType() override { RecordDisplayType(kDisplayType); }
    void DrawValues(bool redraw) override;
    bool AddValueBox(uint16_t slot, const TDispChannel* channel, const TDispSlot* entry) override;
    void ResetBoxes() override;
    void LinkValueBoxes() override;
    virtual void CycleDescription();

    // The list of the screen's instruments: a new one takes the first free
    // slot (none when all 8 are taken), a leaving one frees every slot that
    // holds it. The instruments call these through LinkTo.
    void RegisterInstrument(CAnalogInstrument* instrument);
    void UnregisterInstrument(CAnalogInstrument* instrument);

    CAnalogInstrument* Instrument(int i) const { return i >= 0 && i < 8 ? instruments[i] : nullptr; }
    uint16_t DescriptionIndex() const { return descriptionIndex; }

private:
    CAnalogInstrument* instruments[8] = {};
    uint16_t descriptionIndex = 0;
    uint16_t descriptionTick = 5;
    GuiArea areas[8];
};
