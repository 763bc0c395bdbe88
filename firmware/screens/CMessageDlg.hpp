// CMessageDlg: the device's message box. A dialog with a title, an optional
// 32 x 32 icon, a scrollable text area and one to three of the buttons OK,
// Cancel, Yes and No, shown over the current screen with its buttons
// mirrored on the soft keys of the window behind. A short text gets the
// small size, a longer one the large size, and a text longer than that
// scrolls. Choosing a button closes it; what the choice means is up to the
// derived classes, which replace the four button operations.
#pragma once

#include <cstdint>

#include "firmware/screens/CStdDialog.hpp"

class CButton;
class CMemo;
class GuiIcon;

class CMessageDlg : public CStdDialog {
public:
    // Which buttons a box shows.
    enum ButtonSet : uint32_t { kOk = 0, kCancel = 1, kCancelOk = 2, kYesNo = 3, kCancelYesNo = 4 };
    // Default buttons; any other value is Cancel.
    enum DefaultButton : uint32_t { kDefaultOk = 0, kDefaultCancel = 1, kDefaultYes = 2, kDefaultNo = 3 };
    // Icon kinds (the message list numbers its messages alike); any other
    // value shows no icon.
    enum IconKind : uint32_t { kError = 0, kConfirmation = 1, kWarning = 2, kInformation = 3, kNoIcon = 5 };

    static constexpr uint16_t kDialogId = 0x1000;
    static constexpr uint16_t kMemoId = 0x1001;
    static constexpr uint16_t kOkId = 1, kCancelId = 2, kYesId = 3, kNoId = 4;
    static constexpr int kButtonWidth = 110;
    static constexpr int kMinSmallWidth = 3 * kButtonWidth + 32;

    // The five areas of one size, already centred on the screen.
    struct Layout {
        GuiArea dialog, textWithIcon, textWithoutIcon, icon, buttonRow;
    };

    // language: the format block whose language the buttons and default
    // titles use; softKeyWindow: the variable that holds the window whose
    // soft keys show the box's functions (may hold null).
    CMessageDlg(int16_t largeWidth, int16_t largeHeight, int16_t smallWidth, int16_t smallHeight,
                const vt::params::ModuleFormat* language, CBasicWindow* const* softKeyWindow, const char* name,
                uint8_t tagFlag);
    ~CMessageDlg() override;

    int32_t Message(GuiMessage* msg) override;
    void OnDown() override;
    void OnEscape() override;
    void OnEnter(uint8_t) override;
    void OnLeft(uint32_t) override {}
    void OnRight(uint32_t) override {}
    void OnSoftKey(uint16_t index) override;
    void OnUp() override;
    void OnFocus() override;
    virtual void OnCancel();
    virtual void OnNo();
    virtual void OnOk();
    virtual void OnYes();
    virtual void OnWheel(int32_t step);

    // Shows the box; a null text shows an empty area. The given title shows
    // when useTitle is set or the kind has no icon, else the kind's own.
    void Show(GuiThing* returnWindow, const char16_t* text, const char16_t* title, uint32_t iconKind,
              uint32_t buttonSet, uint32_t defaultButton, uint8_t language, bool useTitle);
    void SetLanguage(uint8_t language);
    // Takes the box off the screen and brings the return window to the front.
    void Close();

    // What derived classes and tests read.
    const Layout& LargeLayout() const { return large; }
    const Layout& SmallLayout() const { return small; }
    uint32_t GetButtonSet() const { return buttonSet; }
    CMemo* Memo() const { return cMemo; }
    GuiIcon* Icon() const { return cIcon; }
    CButton* Button(uint16_t id) const;
    bool TextScrolls() const;

protected:
    void ScrollUp();
    void ScrollDown();

private:
    Layout BuildLayout(int width, int height);
    void Arrange(const Layout& layout, uint32_t iconKind, const char16_t* title, bool useTitle);
    CButton* DefaultButtonOf(uint32_t defaultButton) const;
    // Sizes the box for the text and arranges title, icon and buttons.
    void PlaceContent(const char16_t* text, const char16_t* title, uint32_t iconKind, uint32_t set, uint8_t lang,
                      bool useTitle);

    uint8_t language = 0;
    Layout large{};
    Layout small{};
    CButton* cCancel = nullptr;
    GuiIcon* cIcon = nullptr;
    CMemo* cMemo = nullptr;
    CButton* cNo = nullptr;
    CButton* cOK = nullptr;
    CButton* cYes = nullptr;
    uint32_t buttonSet = kOk;
    GuiThing* returnWindow = nullptr;
    CBasicWindow* const* softKeyWindow = nullptr;
    // Set while Show places the focus itself: becoming the input thing then
    // must not pass the focus on to a button.
    bool placingFocus = false;
};
