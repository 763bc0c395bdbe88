// CMessageItem: one line of the message list. It keeps a copy of one display
// message, shows a header with date, time and kind and the message code at
// the right, and below it the text broken into one, two or three lines at
// word boundaries. The list owns fifty of them, made once and reused, so
// taking a message never allocates.
#pragma once

#include <cstdint>

#include "firmware/core/EventRecords.hpp"
#include "firmware/screens/CGuiThing.hpp"

namespace vt::params {
struct ModuleFormat;
}

class CMessageItem : public CGuiThing {
public:
    static constexpr uint32_t kMaxAge = 0xFFFFFFFEu;
    static constexpr int kHeaderLength = 40;

    CMessageItem();
    ~CMessageItem() override;

    void Draw() override;
    void Resize(const GuiArea& area) override;
    // The line areas for a text of one, two and three lines; the line takes
    // the first.
    virtual void SetSizes(const GuiArea& one, const GuiArea& two, const GuiArea& three);
    virtual void SetFont(const GuiFontPage* font);

    void SetFormatBlock(const vt::params::ModuleFormat* block) { format = block; }
    // Takes a copy of the record (its texts end within their fields
    // whatever the copy held); a time of 0.0 becomes the given time.
    void SetMessage(const TDisplayMsg& message, double now, bool redraw);

    const TDisplayMsg& GetRecord() const { return record; }
    int16_t GetLimitNumber() const { return record.limit; }
    bool NeedsConfirmLog() const { return confirmFlag != 0; }
    bool IsUsed() const { return inUse != 0; }
    void SetUsed(bool flag) { inUse = flag ? 1 : 0; }
    void IncrementAge() {
        if (age < kMaxAge) ++age;
    }
    void SetAge(uint32_t value) { age = value; }
    uint32_t Age() const { return age; }
    bool IsExpired() const { return record.seconds != 0 && age > record.seconds; }

    // What the drawing uses (tests read it).
    int LineCount() const { return threeLines ? 3 : twoLines ? 2 : 1; }
    int16_t FirstBreak() const { return firstBreak; }
    int16_t SecondBreak() const { return secondBreak; }
    uint16_t TextWidthLimit() const { return widthLimit; }
    uint16_t CodeColumn() const { return codeColumn; }
    const char16_t* HeaderText() const { return header; }

private:
    void UpdateColumns();
    // Characters that go on a line starting at text: those up to and after
    // the last break character among the ones that fit, else those that fit.
    int16_t BreakAt(const char16_t* text);
    void BreakText();
    void BuildHeader();
    void TakeSize(int index);
    int WidthOf(const char16_t* text, int count);

    GuiArea sizes[3];
    uint8_t twoLines = 0;
    uint8_t threeLines = 0;
    uint8_t confirmFlag = 0;
    uint16_t widthLimit = 600;
    uint16_t codeColumn = 500;
    int16_t firstBreak = 0;
    uint32_t age = 0;
    int16_t secondBreak = 0;
    uint8_t inUse = 0;
    const GuiFontPage* font;
    const vt::params::ModuleFormat* format = nullptr;
    TDisplayMsg record{};
    char16_t header[kHeaderLength + 1] = {};
};
