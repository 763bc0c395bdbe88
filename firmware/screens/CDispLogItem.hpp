// CDispLogItem: one row of the log screen: the entry's running number, date
// and time on the first line and its text on the second (or on the same
// line when the row is a one-line row), with a thin rule below.
#pragma once

#include <cstdint>

#include "firmware/screens/CGuiThing.hpp"

namespace vt::params {
struct ModuleFormat;
}

class CDispLogItem : public CGuiThing {
public:
    static constexpr int kTextUnits = 41, kPrefixUnits = 40;

    CDispLogItem();
    ~CDispLogItem() override;

    void Draw() override;
    // A resize makes the area both the one-line and the two-line area.
    void Resize(const GuiArea& area) override;
    // --- virtual operations of the row, in slot order -----------------------
    virtual void SetAreas(const GuiArea& oneLine, const GuiArea& twoLines);
    virtual void SetFont(const GuiFontPage* font) { this->font = font; }

    // The entry as the log gives it: running number, date and time text
    // ("YYYY.MM.DD HH:NN:SS" or "----") and text, both 8-bit.
    void SetLine(uint32_t number, const char* dateTime, const char* text, bool redraw);
    void SetUsed(bool flag) { used = flag ? 1 : 0; }
    bool IsUsed() const { return used != 0; }
    void SetSelected(bool flag, bool redraw);
    void SetFormat(const vt::params::ModuleFormat* block) { format = block; }
    void SetRowStyle(uint16_t style) { SetStyle(style); }

    const char16_t* Prefix() const { return prefix; }
    const char16_t* Text() const { return text; }
    bool IsTwoLine() const { return twoLines != 0; }

private:
    GuiArea oneLineArea, twoLineArea;
    uint8_t twoLines = 0;
    uint8_t used = 0;
    const GuiFontPage* font;
    const vt::params::ModuleFormat* format = nullptr;
    char16_t text[kTextUnits] = {};
    char16_t prefix[kPrefixUnits] = {};
};
