#pragma once
// CEditPopup: the pop-up key pad of the formula editor. One row of twelve
// function keys and "Esc": set 0 holds the logical and comparison functions,
// set 1 the trigonometric ones. A key inserts its text into the formula and
// closes the pad; "Esc", Escape, Enter on the pad itself and F1 close it
// without inserting. While it is shown the formula editor passes its focus
// on to it.

#include <cstdint>

#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CGuiDecoratedWindow.hpp"

class CBasicWindow;
class CButton;
class CEditMath;

class CEditPopup : public CGuiDecoratedWindow {
public:
    static constexpr int kKeyCount = 13;
    static constexpr int kSetKeys = 12;  // keys 0 .. 11 follow the set; 12 is "Esc"
    static constexpr int kSetCount = 2;
    static constexpr uint16_t kFirstKeyId = 100, kEscId = 2;
    static constexpr uint32_t kLogicalKind = 34, kTrigonometricKind = 35;

    // One key of a set: its label, the text it inserts and where the caret
    // ends in it; offset 0 hides the key in that set.
    struct SetEntry {
        const char16_t* label;
        const char* text;
        uint8_t offset;
    };
    static const SetEntry& Entry(uint32_t set, int position);

    CEditPopup(GuiThing* parent, int16_t x, int16_t y, int16_t width, int16_t height,
               const vt::params::ModuleFormat* format, CBasicWindow* const* softKeyWindow, uint8_t ownerFlag);
    ~CEditPopup() override;

    int32_t Message(GuiMessage* msg) override;

    // Shows the set of a kind (34: set 0, 35: set 1) over the formula editor.
    void Open(uint32_t kind);

    virtual void InsertKey(int position);
    virtual void Layout();
    virtual void Close();
    virtual void BuildKeys();
    virtual void OnEscape() { Close(); }
    virtual void OnEnter() { Close(); }
    virtual void OnSoftKey(int16_t key);
    virtual void OnWheel(int32_t step);
    virtual void OnHide();
    virtual void OnShow();
    virtual void SetSoftKeys();

    CEditMath* GetItsCEditMath() const { return itsCEditMath; }
    // Both sides: the old partner forgets this pad.
    void LinkItsCEditMath(CEditMath* editor);
    void StoreItsCEditMath(CEditMath* editor) { itsCEditMath = editor; }

    // --- what tests read ------------------------------------------------------
    CButton* Key(int position) const { return position >= 0 && position < kKeyCount ? cKeys[position] : nullptr; }
    bool IsKeyShown(int position) const;
    uint8_t KeySet() const { return keySet; }
    bool IsOpen() const;

private:
    uint8_t ownerFlag = 0;
    CButton* cKeys[kKeyCount] = {};
    uint8_t keySet = 0;
    const vt::params::ModuleFormat* format = nullptr;
    GuiThing* parentWindow = nullptr;
    CBasicWindow* const* softKeyWindow = nullptr;
    CEditMath* itsCEditMath = nullptr;
};
