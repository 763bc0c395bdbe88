// CDispSignalAnalysisItem: the block of one channel in the signal-analysis
// display: a bar with the channel's name, then its statistics of the period
// from the analysis result block: minimum and maximum with their times and
// the average, and the quantity and total quantity (or operating times).
#pragma once

#include <cstdint>

#include "firmware/screens/CGuiThing.hpp"

namespace vt::params {
struct ModuleFormat;
}

class CDispSignalAnalysisItem : public CGuiThing {
public:
    static constexpr uint32_t kResultSize = 4344;
    enum Kind : uint32_t { kAnalog = 0, kDigital = 1, kMathMinMax = 2, kMathQuantity = 3 };
    static constexpr int kValueUnits = 60, kNameUnits = 21, kUnitUnits = 11;

    CDispSignalAnalysisItem(uint16_t itemIndex, const uint8_t* resultBlock, const vt::params::ModuleFormat* format,
                            const GuiArea& area);
    ~CDispSignalAnalysisItem() override;

    void Draw() override;

    // The texts are copied (cut at their fields).
    void SetChannel(uint16_t channel, uint32_t kind, const char16_t* name, const char16_t* unit, uint8_t decimals,
                    bool timeFlag, bool quantityFlag, const char16_t* quantityUnit, bool minMaxFlag);
    void SetLabelWidth(int16_t width) { labelWidth = width; }
    // Lines of the block, the name's included.
    int LineCount() const;

    // One line after the name: its label (a GUI text) and its value.
    struct Line {
        uint16_t label;
        char16_t value[kValueUnits];
    };
    // The lines after the name as they are drawn; returns how many (at most 5).
    int BuildLines(Line (&lines)[5]) const;

private:
    const uint8_t* Entry() const;
    void Statistic(char16_t (&out)[kValueUnits], uint32_t valueOffset, uint32_t timeOffset) const;
    void Amount(char16_t (&out)[kValueUnits], double value) const;

    uint8_t quantityFlag = 0, minMaxFlag = 0, timeFlag = 0;
    uint16_t channelIndex = 0;
    uint8_t decimals = 0;
    int16_t labelWidth = -1;
    int16_t separatorWidth = 0;
    uint16_t itemIndex = 0;
    uint32_t kind = kAnalog;
    const GuiFontPage* font;
    const uint8_t* result = nullptr;
    const vt::params::ModuleFormat* format = nullptr;
    char16_t name[kNameUnits] = {};
    char16_t unit[kUnitUnits] = {};
    char16_t quantityUnit[kUnitUnits] = {};
};
