// What the measured-value screens' tests share: the screen test base with
// the display class tables back at program start, and short forms of the
// class operations the graphic manager calls when it applies the setup.
#pragma once

#include <initializer_list>

#include "firmware/screens/CDispBasicWindow.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "support/FakeMeasurement.hpp"

struct ChannelSpec {
    int32_t kind = 0;
    const char16_t* name = u"Temp";
    const char16_t* unit = u"°C";
    uint8_t decimals = 1;
    float start = 0.0f, end = 100.0f;
    bool showsValue = true, showsCounters = false;
    const char16_t* counterUnit = u"";
    const char16_t* onText = u"On";
    const char16_t* offText = u"Off";
    bool switchedOn = true;
    bool duration = false;
};

class DispTest : public ScreenTest {
protected:
    FakeMeasurement measurement;

    DispTest() {
        CDispBasicWindow::ResetClassData();
        CDispBasicWindow::SetFormatBlock(&format);
    }
    ~DispTest() override { CDispBasicWindow::ResetClassData(); }

    // Display channel index (0..61) with its number within the kind.
    static bool Channel(uint16_t index, const ChannelSpec& c, uint16_t number = 0) {
        return CDispBasicWindow::SetChannel(index, number, c.switchedOn, c.kind, c.showsValue, c.showsCounters, c.name,
                                            c.unit, c.counterUnit, c.decimals, c.onText, c.offText, 0.0f, 0.0f, c.start,
                                            c.end, c.duration, false, false, 0, 0.0f);
    }
    // Group with display channel numbers (1-based) and modes per slot.
    static bool Group(uint16_t index, std::initializer_list<uint16_t> channels,
                      std::initializer_list<int32_t> modes = {}, int32_t barType = 0, const char16_t* name = u"Group",
                      int32_t rate = 0, int32_t alarmRate = 0) {
        uint16_t ch[8] = {};
        int32_t md[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        int i = 0;
        for (uint16_t c : channels) ch[i++] = c;
        i = 0;
        for (int32_t m : modes) md[i++] = m;
        return CDispBasicWindow::SetGroup(index, name, 1, 0, 7, 0, barType, 0, 0, ch, 0, rate, alarmRate, 0, 0, md);
    }
};
