// GuiEditField: the one-line text entry of the device's value entry. A text
// with a maximum length, a cursor, scrolling by whole characters so that the
// cursor stays inside the field, a mark that typing replaces, and the
// clipboard. Becoming the input thing marks the whole text, Enter confirms
// (signal 10) and Escape brings back the text the field had then.
//
// Signals: 8 the mark changed by Shift and an arrow, 9 a key was handled,
// 10 editing done. An editable field's mask lets only 10 through.
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiTextThing.hpp"

class GuiEditField : public GuiTextThing {
public:
    // Flag bits.
    static constexpr uint8_t CursorShown = 0x01;
    static constexpr uint8_t MarkShown = 0x02;
    static constexpr uint8_t AllMarked = 0x04;
    static constexpr uint8_t Edited = 0x10;

    // maxLength: negative for no limit. The constructor keeps its text whole;
    // every later text is cut to the maximum.
    GuiEditField(const GuiArea& area, const char16_t* text, uint16_t id, uint16_t style, int32_t maxLength);
    ~GuiEditField() override;

    int32_t Message(GuiMessage* msg) override;
    void Draw() override;
    uint16_t Style() override { return GuiThing::Style(); }
    void SetStyle(uint16_t value) override;
    void SetText(const char16_t* text) override;

    virtual void SelectRange(int32_t start, int32_t end);
    virtual void SelectPointerRange(const char16_t* start, const char16_t* end);
    virtual int32_t GetMarkStart() { return markStart; }
    virtual int32_t GetMarkEnd() { return markEnd; }
    virtual void InitEditField(uint16_t style);
    virtual void RetreatCursor(char16_t c);
    virtual void AdvanceCursor(char16_t c);
    virtual void DrawMarked();
    virtual bool HandleKey(uint16_t key);
    virtual void SetCursorFromX(int x);

    void CopySelection();
    void Paste();
    void DeleteSelection();
    void ReplaceSelection(char16_t c);

    int32_t Cursor() const { return cursor; }
    int32_t ScrollOffset() const { return scrollOffset; }
    int32_t MaxLength() const { return maxLength; }
    GuiPos CursorPosition() const { return cursorPos; }
    uint8_t Flags() const { return flags; }
    const char16_t* SavedText() const { return savedText; }
    int32_t TextLength() const { return Length > 0 ? Length - 1 : 0; }

protected:
    bool HandleShiftedKey(uint16_t key, int32_t modifiers);
    bool IsPrintable(uint16_t key) const;
    int Width(int32_t from, int32_t to) const;
    GuiPos TextPosition();
    void MarkAll();
    void CursorToEnd();
    // Keeps the cursor inside the text and the first shown character at or
    // before it, whatever a cut, a paste or a glyph without width did.
    void KeepCursorInside();
    void ReplaceText(int32_t from, int32_t to, const char16_t* insert, int32_t count);

    char16_t* savedText = nullptr;
    int32_t cursor = 0;
    int32_t markStart = -1;
    int32_t markEnd = -1;
    int32_t scrollOffset = 0;
    int32_t maxLength = -1;
    GuiPos cursorPos;
    uint8_t flags = 0;
};
