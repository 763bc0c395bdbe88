// CEventItem: one row of the event screen. It keeps a copy of one event-log
// entry and its detail block, and shows a symbol (or the first character of
// the entry's code), the entry's text with the code and the user who caused
// it, cut with "..." where it does not fit, and its date and time. The event
// screen owns a hundred of them, made once and reused.
#pragma once

#include <cstdint>

#include "firmware/screens/CGuiThing.hpp"
#include "firmware/screens/TVarDispEvents.hpp"

namespace vt::params {
struct ModuleFormat;
}

class CEventItem : public CGuiThing {
public:
    static constexpr int kRowTextUnits = 80;
    static constexpr int kTimeTextUnits = 25;
    static constexpr uint8_t kNormalFill = 15, kSelectedFill = 12, kNormalText = 0, kSelectedText = 15;

    CEventItem();
    ~CEventItem() override;

    void Draw() override;
    // --- virtual operations of the row, in slot order -----------------------
    // Column positions in screen coordinates: x and width of the list's
    // client area, the symbol column's width (0: no symbol column) and the
    // date and time column's width; then BuildText.
    virtual void SetColumns(int16_t x, uint16_t width, uint16_t symbolWidth, uint16_t timeWidth);
    virtual void SetFont(const GuiFontPage* font);
    virtual void BuildText();

    // Takes copies of both (texts end within their fields whatever the copy
    // held); attachment null is the blank one.
    void SetEvent(const TEventEntry& record, const TEventAttachment* attachment, bool redraw);
    void SetUsed(bool flag);
    bool IsUsed() const { return used != 0; }
    void SetFormat(const vt::params::ModuleFormat* block) { format = block; }
    void SetFlags(bool userManagementActive, bool detail) {
        userFlag = userManagementActive ? 1 : 0;
        detailFlag = detail ? 1 : 0;
    }
    bool GetDetailFlag() const { return detailFlag != 0; }
    void FormatTime();
    bool HasMoreText() const;
    // Width in the row font of the widest date and time the format gives:
    // 30.12.2006 and 23:59:99 (a second that no clock reaches) in its date
    // and long time patterns.
    static int SampleTimeWidth(const vt::params::ModuleFormat& format);

    int64_t GetTime() const { return static_cast<int64_t>(record.time); }
    uint8_t GetDstFlag() const { return record.repeatedHour; }
    const TEventEntry& GetRecord() const { return record; }
    const TEventAttachment& GetAttachment() const { return attachment; }
    const char16_t* GetTimeText() const { return timeText; }
    // What the drawing uses (tests read it).
    const char16_t* RowText() const { return rowText; }
    const char16_t* SymbolText() const { return symbolText; }
    uint8_t SymbolColour() const { return symbolColour; }
    uint16_t FullTextWidth() const { return fullWidth; }
    uint16_t TextColumnWidth() const { return textWidth; }
    int16_t TextX() const { return textX; }
    int16_t TimeX() const { return timeX; }
    int16_t FirstSeparatorX() const { return firstSeparatorX; }
    int16_t SecondSeparatorX() const { return secondSeparatorX; }
    int16_t SymbolX() const { return symbolX; }

protected:
    // Width in the row font, measured without a screen.
    int WidthOf(const char16_t* text) const;
    const GuiFontPage* font;
    const vt::params::ModuleFormat* format = nullptr;
    TEventEntry record{};
    TEventAttachment attachment{};
    uint8_t detailFlag = 0;
    uint8_t userFlag = 0;
    uint16_t textWidth = 0;
    int16_t timeX = 0, firstSeparatorX = 0, secondSeparatorX = 0, symbolX = 0, textX = 0;
    uint8_t symbolColour = 0;
    uint16_t fullWidth = 0;
    uint8_t used = 0;
    char16_t timeText[kTimeTextUnits] = {};
    char16_t symbolText[2] = {};
    char16_t rowText[kRowTextUnits] = {};
};
