#pragma once
// CEditMath: the editor of a math channel's formula (a text of at most 200
// characters). It is the text editor with a key row of its own in place of
// the character pages: digits, operators, keys that insert a whole function
// call with the caret inside it, seven channel keys that open the settings
// menu in which a channel reference is composed, and two keys that open the
// pop-up key pad of logical and trigonometric functions. OK compiles the
// formula with the editor's formula parser and stores it only when it
// compiles; a refused formula shows the parser's error text with the caret
// at the error. The parser's constant count is the same after every check.
//
// The editor owns its pop-up pad and its settings menu; while one of them is
// on screen the editor passes its focus on to it, and when it closes the
// focus goes back to the key that opened it.

#include <cstdint>
#include <string>

#include "firmware/menus/CEditText.hpp"

class CEditMathEditors;
class CEditPopup;
class IFormelParser;

class CEditMath : public CEditText {
public:
    static constexpr int kMathKeyCount = 42;
    static constexpr int kMaxFormula = 200;
    static constexpr int kDecimalKey = 11, kFirstChannelKey = 27, kLogicalKey = 34, kTrigonometricKey = 35,
                         kLeftKey = 36, kRightKey = 37, kBackKey = 39, kDelKey = 40, kClearKey = 41;
    static constexpr uint16_t kCharId = 10, kFirstFunctionId = 119, kLastFunctionId = 126, kFirstChannelId = 127,
                              kLogicalId = 134, kTrigonometricId = 135, kLeftId = 136, kRightId = 137, kBackId = 139,
                              kDelId = 140, kClearId = 141;
    // Reference kinds: 27 AI, 28 DI, 29 MI, 30 sum, 31 min, 32 max, 33 avg;
    // 34 and 35 open the pop-up pad's sets.
    static constexpr uint32_t kFirstReference = 27, kLastReference = 33;

    // One key of the row: label (null: no key), toolkit id, text colour, and
    // for the function keys the inserted text with the caret's offset in it.
    struct KeySpec {
        const char16_t* label;
        uint16_t id;
        uint8_t textColour;
        const char* text;
        uint8_t offset;
    };
    // The row as built (key 11 shows the module's decimal sign instead).
    static const KeySpec& RowKey(int position);
    // The device text shown for an error code of the formula parser.
    static uint16_t ErrorTextId(uint16_t error);

    CEditMath(GuiThing* ownerWindow, int16_t x, int16_t y, int16_t width, int16_t height, const ModuleFormat* format,
              CBasicWindow* const* softKeyWindow, uint8_t ownerFlag);
    ~CEditMath() override;

    int32_t Message(GuiMessage* msg) override;

    void RemoveChildren(bool keepMenuLink) override;
    void Open(const Record* parameter, uint16_t instance, const char16_t* title, bool redraw) override;
    void Layout() override;
    bool ValidateValue() override;
    bool IsKeyAllowed(uint16_t character) override;
    void BuildFields() override;
    void BuildKeys() override;
    void StoreValue() override;
    void OnSoftKey(int16_t key) override;
    void OnWheel(int32_t step) override;
    void Relayout() override;
    // Closing the editor, by OK, Cancel or its menu, closes the companions too.
    void Close() override;
    void CloseQuietly() override;
    void DetachFromToolkit() override;
    void Backspace() override;
    void DeleteChar() override;
    void InsertChar(char16_t character) override;

    // Inserts a text at the caret, the whole text or nothing (a formula
    // never reaches 200 characters this way); the caret ends offset
    // characters after the start of the inserted text.
    virtual void InsertText(const char* text, uint32_t offset);
    // Composes the reference of the settings menu's record for the kind
    // being composed and inserts it; the caret ends after it.
    virtual void InsertChannelReference();
    // Opens the settings menu (27 .. 33) or the pop-up pad (34, 35).
    void OpenSettings(uint32_t kind);

    void SetItsFormelParser(IFormelParser* parser) { itsIFormelParser = parser; }
    IFormelParser* GetItsFormelParser() const { return itsIFormelParser; }
    void SetFormulaParser(IFormelParser* parser) override { SetItsFormelParser(parser); }
    void SetPopupShown(uint8_t shown) { popupShown = shown; }
    bool IsPopupShown() const { return popupShown != 0; }

    CEditMathEditors* GetItsCEditMathEditors() const { return itsCEditMathEditors; }
    void StoreItsCEditMathEditors(CEditMathEditors* menu) { itsCEditMathEditors = menu; }
    void LinkItsCEditMathEditors(CEditMathEditors* menu);
    CEditPopup* GetItsCEditPopup() const { return itsCEditPopup; }
    void StoreItsCEditPopup(CEditPopup* popup) { itsCEditPopup = popup; }
    void LinkItsCEditPopup(CEditPopup* popup);

    // --- what tests read ------------------------------------------------------
    CButton* MathKey(int position) const {
        return position >= 0 && position < kMathKeyCount ? cMathEditKeys[position] : nullptr;
    }
    bool IsMathKeyShown(int position) const;
    uint32_t ReferenceKind() const { return referenceKind; }
    const std::u16string& Formula() const { return formula; }

protected:
    virtual void CreatePopup();
    virtual void CreateSettingsMenu();

private:
    void MoveCaretTo(std::size_t position);
    void CloseCompanions();
    // The companion on screen that takes the editor's focus, null without one.
    GuiThing* ShownCompanion() const;

    uint8_t popupShown = 0;
    CEditMathEditors* cEditMathEditors = nullptr;
    CEditPopup* cEditPopup = nullptr;
    CButton* cMathEditKeys[kMathKeyCount] = {};
    uint32_t referenceKind = kFirstReference;
    char16_t decimalLabel[2] = {u',', u'\0'};
    std::u16string formula;
    CEditMathEditors* itsCEditMathEditors = nullptr;
    CEditPopup* itsCEditPopup = nullptr;
    IFormelParser* itsIFormelParser = nullptr;
    // The key that opened a companion; it gets the focus back.
    GuiThing* companionFocus = nullptr;
};
