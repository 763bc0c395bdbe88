#pragma once
// CEditText: the text editor. The device has no keyboard, so the editor
// shows a 50-key pad: digits and space, 26 character keys whose characters
// follow the selected character page, page keys, cursor and edit keys. The
// wheel walks the keys, Enter presses the focused one, and a PC keyboard
// types into the same field. The edit mask chooses the pages: 'c' all five
// (a text starts with a capital and goes on in lower case), 'x' upper case
// only, 's' the restricted page of signs.
//
// The login dialogs derive from it and replace its opening, checking and
// storing; they keep the pad, the pages, InsertChar and Message.

#include <cstdint>
#include <string>

#include "firmware/menus/CEditor.hpp"

class CEdit;

class CEditText : public CEditor {
public:
    static constexpr int kKeyCount = 50;
    static constexpr int kPageCount = 6;
    static constexpr int kPageKeys = 26;  // keys 11 .. 36 follow the page
    static constexpr int kFirstPageKey = 11;
    static constexpr int kFirstSelectKey = 37;  // 37 .. 41 select pages 0 .. 4
    static constexpr int kFontSelectKey = 42;   // never shown
    static constexpr int kLeftKey = 44, kRightKey = 45, kBackKey = 47, kDelKey = 48, kClearKey = 49;
    static constexpr uint16_t kCharId = 10, kFirstPageId = 137, kLeftId = 144, kRightId = 145, kBackId = 147,
                              kDelId = 148, kClearId = 149;
    static constexpr int kMaxText = 30;
    enum Mode : uint32_t { kAllPages = 0, kSignsOnly = 1, kUpperOnly = 2 };

    CEditText(GuiThing* ownerWindow, int16_t x, int16_t y, int16_t width, int16_t height, const ModuleFormat* format,
              CBasicWindow* const* softKeyWindow, uint8_t ownerFlag);
    ~CEditText() override;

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
    void OnWheel(int32_t step) override;
    void CursorRight(bool redraw) override;
    void CursorLeft(bool redraw) override;
    void StoreValue() override;
    void SetSoftKeys() override;

    // The build, run once by the creator after construction.
    virtual void Relayout();
    virtual void Backspace();
    virtual void DeleteChar();
    virtual bool IsCharOnPage(char16_t character, uint32_t page) const;
    virtual void HideKey(int position);
    virtual void ShowKey(int position);
    virtual void InsertChar(char16_t character);
    virtual void SetPage(uint32_t page, bool focus, bool redraw);
    virtual void UpdatePageKeys();

    // The characters of a page's keys 11 .. 36 (empty: no key); null for a
    // page that does not exist.
    static const char16_t* PageText(uint32_t page, int index);
    // The label of a key of the pad as built.
    static const char16_t* KeyLabel(int position);

    // --- what tests and the derived dialogs read ---------------------------
    CEdit* Field() const { return cEdit; }
    CButton* Key(int position) const { return position >= 0 && position < kKeyCount ? cKeys[position] : nullptr; }
    uint32_t Page() const { return currentPage; }
    uint32_t PageMode() const { return pageMode; }
    const std::string& Mask() const { return mask; }
    const std::u16string& Text() const { return text; }
    const GuiArea& FieldArea() const { return fieldArea; }

protected:
    // The edit field's own processing of a key, as if it held the focus.
    void FieldKey(uint16_t key);
    // After deleting: back on page 0 once the caret is at the start.
    void PageAfterDelete();
    void Redraw();
    // The pad's size for a work area this wide and the button row with
    // Cancel and OK at these offsets; the edit field of this length.
    void LayoutPad(int workWidth, int cancelX, int okX);
    void BuildField(int32_t maxLength);
    // Moves the input focus by the wheel's steps around the ring of the
    // keys shown on the pad (by position), then Help, Cancel and OK.
    void MoveFocusAmong(CButton* const* keys, int count, int32_t step);
    // Soft keys 1-4: Cancel, the caret's left and right keys, OK.
    void ClickSoftKey(int16_t key, CButton* left, CButton* right);
    bool IsShown(int position) const;
    std::u16string FieldText() const;

    GuiArea fieldArea;
    CEdit* cEdit = nullptr;
    CButton* cKeys[kKeyCount] = {};
    uint32_t pageMode = kAllPages;
    uint32_t currentPage = 0;
    std::string mask;
    std::u16string text;
};
