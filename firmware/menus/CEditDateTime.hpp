#pragma once
// CEditDateTime: the editor of dates and times of day, the numeric editor
// with the module's date or time pattern as its mask. The cursor stops only
// at the pattern's letters; the first digit of a field accepts only what can
// start a valid value there (day 0-3, month 0-1, hour 0-2 or 0-1 on a
// 12-hour clock, minute and second 0-5); on a 12-hour clock the "AM" and
// "PM" keys fill the am/pm field. OK parses the text with the same pattern,
// so text and pattern always line up.

#include <cstdint>
#include <string>

#include "firmware/menus/CEditInt.hpp"

class CEditDateTime : public CEditInt {
public:
    enum Kind : uint32_t { kDateKind = 0, kTimeKind = 1, kTime24Kind = 2, kTimeSecondsKind = 3 };
    static constexpr uint16_t kGuiTextBadDate = 170, kGuiTextBadTime = 171;

    CEditDateTime(GuiThing* ownerWindow, int16_t x, int16_t y, int16_t width, int16_t height,
                  const ModuleFormat* format, CBasicWindow* const* softKeyWindow, uint8_t ownerFlag);

    int32_t Message(GuiMessage* msg) override;

    void Open(const Record* parameter, uint16_t instance, const char16_t* title, bool redraw) override;
    void ClearValue() override;
    bool ValidateValue() override;
    bool IsKeyAllowed(uint16_t character) override;
    void HighlightCursor(bool redraw) override;
    void CursorRight(bool redraw) override;
    void CursorLeft(bool redraw) override;
    void StoreValue() override;
    void FocusKeyForCursor() override;
    void UpdateKeys(bool redraw) override;

    virtual void RelabelKeys();
    virtual void BuildText();

    // --- what tests read ---------------------------------------------------
    Kind EditKind() const { return kind; }
    bool TwelveHour() const { return twelveHour != 0; }
    const std::string& Pattern() const { return pattern; }
    CButton* AmKey() const { return Key(kPlusKey); }
    CButton* PmKey() const { return Key(kMinusKey); }

private:
    // The field letter a position belongs to: 'A' at the start of the am/pm
    // field, '\0' at a separator, inside the am/pm field and at or past the
    // end of the text or the pattern.
    char FieldAt(std::size_t position) const;
    bool IsStop(std::size_t position) const { return FieldAt(position) != '\0'; }
    // Writes "AM" or "PM" at the cursor and moves past the field.
    void WriteAmPm(char16_t first);
    // The shown value of a kind's blank: 1 January 2005, 00:00 or 12:00 am.
    void SetBlank();
    // The hour field of the text, for the 12-hour range check; -1 without one.
    int TextHour() const;

    uint8_t twelveHour = 0;
    Kind kind = kDateKind;
    uint16_t parsed[3] = {};
    uint16_t shown[4] = {};
    std::string pattern;
    std::size_t ampmStart = std::string::npos;
};
