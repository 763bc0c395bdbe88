// GuiEditBox: the text box as an editor of multi-line text. A cursor,
// typing, deleting and line breaking, cursor keys, a selection made with the
// pointer or with Shift and the arrows, the clipboard and a limit of
// characters. Typing redraws only the cursor line when the lines after it
// did not move.
//
// Signals (the mask is 0 until the owner sets it): 8 a pointer selection was
// made, 9 edited, 10 editing ended.
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiTextBox.hpp"

// A place in the text: a column in a line.
struct GuiTextPos {
    int32_t Column = 0;
    int32_t Line = 0;
    constexpr bool operator==(const GuiTextPos&) const = default;
};

class GuiEditBox : public GuiTextBox {
public:
    // Flag bits.
    static constexpr uint8_t CursorShown = 0x01;
    static constexpr uint8_t SelectionShown = 0x02;
    static constexpr uint8_t Selecting = 0x04;
    static constexpr uint8_t PointerSet = 0x08;

    GuiEditBox(const GuiArea& area, uint16_t id, uint16_t style, const char16_t* text, int32_t maxChars);
    ~GuiEditBox() override;

    int32_t Message(GuiMessage* msg) override;
    void Draw() override;
    void SetText(const char16_t* text) override;
    void Append(const char16_t* text, bool redraw) override;
    void DrawLine(int32_t line, GuiPos position, bool fill) override;

    virtual void InsertChar(char16_t c);
    virtual void DrawSelectedLine(int32_t line, GuiPos position);
    virtual void RedrawLine(int32_t line);
    virtual void DrawCursor();
    virtual void EraseCursor();
    virtual void DrawCharAtCursor(char16_t c);
    virtual const char16_t* CursorCharPointer();
    virtual void GetSelectionOrder(GuiTextPos& first, GuiTextPos& last);
    virtual void SetCursorFromPoint(GuiPos point);
    virtual void UpdateCursorPixel();
    virtual void SetCursorIndex(int32_t index);
    virtual void DeleteChar(bool backward);
    virtual void DrawPartialLine(int32_t line, int32_t from, int32_t to, bool highlighted);
    virtual void ExtendSelection();
    virtual int ScrollDownToCursor();
    virtual int ScrollUpToCursor();
    virtual bool HandleShiftedKey(uint16_t key, int32_t modifiers);
    virtual void EndEdit();
    virtual bool HandleKey(uint16_t key);
    virtual void ReplaceSelection(char16_t c);

    void CopySelection();
    void DeleteSelection();
    void Paste();

    static bool PositionsEqual(const GuiTextPos& a, const GuiTextPos& b) { return a == b; }
    static bool PositionsDiffer(const GuiTextPos& a, const GuiTextPos& b) { return !(a == b); }

    GuiTextPos Cursor() const { return cursor; }
    GuiTextPos SelectionStart() const { return selectionStart; }
    GuiTextPos SelectionEnd() const { return selectionEnd; }
    GuiPos CursorPixel() const { return cursorPixel; }
    uint8_t Flags() const { return flags; }
    // The character index of a place; a line that does not exist counts as
    // the end of the text.
    int32_t IndexOf(const GuiTextPos& pos);

protected:
    void AfterSetText();
    bool IsPrintable(uint16_t key) const;
    int32_t LineLength(int32_t line);
    bool HasAutoBar() const { return scrollMode & (GuiScrollMode::VAuto | GuiScrollMode::HAuto); }
    void ScrollTo(int32_t newTop);

    GuiTextPos cursor;
    GuiTextPos selectionStart{-1, -1};
    GuiTextPos selectionEnd{-1, -1};
    GuiPos cursorPixel;
    uint8_t flags = 0;
};
