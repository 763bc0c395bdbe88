#pragma once
// CEdit: the one-line text field of the value editors. Beyond the toolkit's
// edit field it can show one mask character per entered character (codes,
// passwords) while the entered text stays in a hidden copy, it takes only
// the characters of an allowed list, and it can draw its caret always. Its
// key processing works on the entered text, never on the mask characters.

#include <cstdint>
#include <string>

#include "gui-toolkit/GuiEditField.hpp"

class CEdit : public GuiEditField {
public:
    CEdit(const GuiArea& area, const char16_t* text, uint16_t id, uint16_t style, int32_t maxLength, uint16_t maskChar);
    ~CEdit() override;

    int32_t Message(GuiMessage* msg) override;
    void Draw() override;
    void SetText(const char16_t* text) override;
    bool HandleKey(uint16_t key) override;

    // What the user entered: the hidden copy while masked, else the text.
    const char16_t* GetShownText() const;
    // Sets the entered text and shows one mask character per character.
    void SetMaskedText(const char16_t* text);
    // On: the entered text is masked from now on. Off: it is shown again.
    void SetMasked(bool on, bool redraw);
    bool IsMasked() const { return masked != 0; }
    void SetCaretAlwaysShown(uint8_t flag) { caretAlwaysShown = flag; }
    // The list is not copied: the caller keeps it alive. Null or empty: all.
    void SetAllowedChars(const char16_t* list) { allowed = list; }
    int32_t GetCursorIndex() const { return cursor; }
    // Marks the characters start .. end - 1 (an invalid range clears the
    // mark) without taking the caret; draws the field when asked.
    void SetMark(int32_t start, int32_t end, bool redraw);
    // At least 0x20, drawn with a width by the field's font, and in the list.
    bool IsCharAllowed(uint16_t c) const;

private:
    // The mask characters for the entered text, without moving the cursor.
    void ShowMaskFor(const std::u16string& entered);

    uint8_t masked = 0;
    uint8_t caretAlwaysShown = 0;
    uint16_t maskChar = u'*';
    const char16_t* allowed = nullptr;
    std::u16string hidden;
    // Set while the toolkit's key processing works on the entered text.
    bool processingKey = false;
};
