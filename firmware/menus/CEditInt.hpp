#pragma once
// CEditInt: the numeric editor (integers of 8 to 64 bits, reals, reals with
// their own decimals, reals in exponent form). The value is edited in
// overwrite mode on a fixed-length text described by a mask ('v' a sign,
// '9' a digit, 'e' the exponent mark, never a cursor stop) with an on-screen
// key pad that the wheel walks; moving past the last position confirms like
// OK. Typed digits and signs press the same keys.
//
// Before the parameter's handler is asked, a value outside the range of the
// stored type (a float type: not finite as a single) is refused with the
// limit in the parameter's display form: nothing is ever stored truncated.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "firmware/menus/CEditor.hpp"
#include "firmware/menus/ValueTextScan.hpp"

class CEdit;

class CEditInt : public CEditor {
public:
    static constexpr int kKeyCount = 15;
    static constexpr uint16_t kFirstDigitId = 20;  // "1" .. "9" are 20 .. 28, "0" is 29
    static constexpr uint16_t kPlusId = 110, kMinusId = 111, kCommaId = 112, kBackId = 113, kDelId = 114;
    static constexpr int kPlusKey = 10, kMinusKey = 11, kCommaKey = 12, kBackKey = 13, kDelKey = 14;
    static constexpr int kMaxText = 30;
    static constexpr int kMaxDecimals = 10;

    CEditInt(GuiThing* ownerWindow, int16_t x, int16_t y, int16_t width, int16_t height, const ModuleFormat* format,
             CBasicWindow* const* softKeyWindow, uint8_t ownerFlag);
    ~CEditInt() override;

    int32_t Message(GuiMessage* msg) override;
    void Resize(const GuiArea& area) override;

    void RemoveChildren(bool keepMenuLink) override;
    void Open(const Record* parameter, uint16_t instance, const char16_t* title, bool redraw) override;
    void ClearValue() override;
    void Layout() override;
    bool ValidateValue() override;
    bool IsKeyAllowed(uint16_t character) override;
    void BuildFields() override;
    void BuildExtras() override {}
    void BuildKeys() override;
    void OnSoftKey(int16_t key) override;
    void HighlightCursor(bool redraw) override;
    void OnWheel(int32_t step) override;
    void CursorRight(bool redraw) override;
    void CursorLeft(bool redraw) override;
    void OnRefresh() override;
    void StoreValue() override;
    void FocusKeyForCursor() override;
    void SetSoftKeys() override;
    void SetStatusLine() override;

    virtual void InsertChar(char16_t character);
    virtual void GotoExponent();
    virtual void BuildTabOrder();
    virtual void UpdateKeys(bool redraw);

    // --- what tests read ---------------------------------------------------
    const std::u16string& Text() const { return text; }
    const std::string& Mask() const { return mask; }
    CEdit* Field() const { return cEdit; }
    CButton* Key(int index) const { return index >= 0 && index < kKeyCount ? cKeys[index] : nullptr; }
    GuiPrompt* UnitLabel() const { return cDim; }
    const std::u16string& Unit() const { return unit; }
    double Value() const { return value; }

protected:
    // The text becomes the value 0 in the parameter's editing form.
    void ZeroText();
    // The field shows the text (masked fields their mask characters).
    void ShowText();
    // Presses a key as the pad would: its click comes back as a signal.
    void ClickKey(int index);
    // Writes the decimal sign at the cursor, moving a present one.
    void InsertDecimalSign();
    void RefreshDecimalSign();
    // The unit of the parameter right of the field, or the whole field area.
    void ShowUnit();
    // Back to position 0 with the marks and keys that fit it.
    void ResetCursor(bool redraw);
    char MaskAt(std::size_t position) const { return position < mask.size() ? mask[position] : '\0'; }
    char DecimalSign() const { return decimalSign; }
    // The editors on a fixed mask: keys that leave the pad for good.
    void DetachKeys(std::initializer_list<int> indexes);
    void SetKeyEnabled(int index, bool on);
    // After the cursor moved: its mark, the keys that fit it, their focus.
    void CursorMoved(bool redraw);
    // The end of an opening: the base's, then the cursor's mark and keys.
    void FinishOpen(const char16_t* title, bool redraw);
    // One step over a fixed mask, skipping its separator; past the end the
    // value is confirmed as with OK.
    void StepRight(char separator, bool redraw);
    void StepLeft(char separator, bool redraw);
    // "Value must be <= limit." (or ">=") in the message box.
    void ShowLimitMessage(bool above, const std::u16string& limit);
    // The field row as built, before a unit narrowed the field.
    const GuiArea& FieldArea() const { return fieldArea; }

    std::u16string text;
    std::string mask;
    uint8_t skipSeparator = 1;
    CEdit* cEdit = nullptr;
    CButton* cKeys[kKeyCount] = {};

private:
    // Refuses a value outside the stored type's range; true when it fits.
    bool CheckTypeRange();
    // The limit of the refusal, in the parameter's display form.
    std::u16string LimitText(long double limit) const;

    char decimalSign = ',';
    GuiArea fieldArea;
    GuiPrompt* cDim = nullptr;
    double value = 0.0;
    int16_t decimals = -1;
    int16_t countedDigits = 0;
    vt::menus::ScannedInteger exact;  // the integer types' value as typed
    char16_t decimalSignText[2] = {u',', 0};
    std::u16string unit;
};
