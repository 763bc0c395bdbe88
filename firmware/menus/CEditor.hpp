#pragma once
// CEditor: the base of the value editors. A framed window with a shadow that
// a menu opens over itself to change one instance of one parameter: a title
// line, the Help, Cancel ("Esc") and OK buttons, a message box for help and
// refused values, and the answer to the menu: OK validates, stores and sends
// evReturn; Cancel, Escape and F1 send evEscape. A refused value keeps the
// editor open and stores nothing.
//
// Editors are no reactive objects: their handling runs in the toolkit's
// message loop under the GUI lock, and the menu opens them from its own
// thread holding that lock. They talk to the menu only through IEditorOwner,
// and the menu to them only through IMenuEditor.

#include <cstdint>

#include "firmware/menus/IMenuEditor.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/screens/CGuiDecoratedWindow.hpp"

class CBasicWindow;
class CButton;
class CEditMsgDlg;
class CMenuFkts;
class GuiPrompt;
class IEditorOwner;
class RtEvent;

class CEditor : public CGuiDecoratedWindow, public IMenuEditor {
public:
    using Record = vt::params::Record;
    using ModuleFormat = vt::params::ModuleFormat;
    // The handlers of a record; the parameter model's registry by default.
    using HandlerLookup = const vt::params::ParamHandlers* (*)(const vt::params::ModuleDesc&, const Record&);

    static constexpr uint16_t kOkId = 1, kCancelId = 2, kHelpId = 12;
    static constexpr uint16_t kRefresh = 0x4001;  // deferred refresh the editor posts to itself
    static constexpr int kTitleLength = 56;
    static constexpr int kShadow = 8;
    static constexpr int kFontHeight = 26;
    static constexpr uint16_t kUsageText = 999;

    CEditor(GuiThing* ownerWindow, int16_t x, int16_t y, int16_t width, int16_t height, const ModuleFormat* format,
            CBasicWindow* const* softKeyWindow, uint8_t ownerFlag);
    ~CEditor() override;

    int32_t Message(GuiMessage* msg) override;
    void Draw() override;
    void Resize(const GuiArea& area) override;
    void InitClient() override;
    using GuiWindow::DrawFrame;
    void DrawFrame(bool fill) override;

    // --- the editors' operations, in slot order -----------------------------
    virtual void RemoveChildren(bool keepMenuLink);
    void Open(const Record* parameter, uint16_t instance, const char16_t* title, bool redraw) override;
    // Only the code entry asks for a code; any other editor answers evEscape.
    void OpenCode(const char16_t* title, uint32_t level, uint16_t releaseCode, uint16_t setPointCode,
                  bool redraw) override;
    void CloseQuietly() override;
    void DetachFromToolkit() override;
    GuiThing* WindowPart() override { return this; }
    virtual void ClearValue() {}
    virtual void OnBackKey() { CursorLeft(true); }
    virtual void Layout() = 0;
    // Checks the entered value; shows the reason itself when it refuses.
    virtual bool ValidateValue() = 0;
    virtual bool IsKeyAllowed(uint16_t) { return false; }
    virtual void Close();
    virtual void BuildFields() = 0;
    virtual void BuildExtras() = 0;
    virtual void BuildKeys() = 0;
    virtual void OnSoftKey(int16_t key);
    virtual void HighlightCursor(bool) {}
    virtual void OnWheel(int32_t step);
    virtual void CursorRight(bool) {}
    virtual void CursorLeft(bool) {}
    virtual void PostRefresh();
    virtual void OnRefresh() {}
    virtual void StoreValue() = 0;
    virtual void FocusKeyForCursor() {}
    virtual void SetSoftKeys();
    virtual void SetStatusLine() {}
    virtual void OnLanguageChanged() {}

    // A GUI text (999: the usage text the handlers prepared) as an error.
    void ShowInvalidMessage(uint16_t kind, uint16_t textId);
    void ShowHelp();
    void FocusDefault();

    void SetItsCMenu(IEditorOwner* menu) { itsCMenu = menu; }
    void SetItsCMenuFkts(CMenuFkts* fkts) { itsCMenuFkts = fkts; }
    void SetItsCEditMsgDlg(CEditMsgDlg* box);
    void CleanUpRelations();
    void SetMessageBoxOpen(uint8_t open) { messageBoxOpen = open; }
    void SetHandlerLookup(HandlerLookup lookup) { handlerLookup = lookup; }

    // --- what the menus and tests read -------------------------------------
    IEditorOwner* GetItsCMenu() const { return itsCMenu; }
    CMenuFkts* GetItsCMenuFkts() const { return itsCMenuFkts; }
    CEditMsgDlg* MessageBox() const { return cMsgDlg; }
    bool IsMessageBoxOpen() const { return messageBoxOpen != 0; }
    bool IsOpen() const;
    CButton* OkButton() const { return cOK; }
    CButton* CancelButton() const { return cCancel; }
    CButton* HelpButton() const { return cHelp; }
    GuiPrompt* TitlePrompt() const { return cTitle; }
    const char16_t* TitleText() const { return title; }
    const GuiArea& WorkArea() const { return workArea; }
    uint16_t Cursor() const { return cursor; }
    uint16_t Positions() const { return positions; }
    const Record* Parameter() const { return parameter; }
    uint16_t Instance() const { return instance; }

protected:
    // Takes the editor off the screen before its parts go away.
    void TakeOffScreen();
    // Sends an answer to the menu; without a menu or a receiver it is dropped.
    void SendToMenu(RtEvent* event);
    // The handlers of the edited parameter, null without any.
    const vt::params::ParamHandlers* Handlers() const;
    // The module of the value library, null without one.
    const vt::params::ModuleDesc* Module() const;
    vt::params::Language ShownLanguage() const { return shownLanguage; }
    vt::params::Language ModuleLanguage() const;
    // The parameter's own check of an entered value: true without a handler
    // or when it answers 1; otherwise its text is shown in the box.
    bool AskHandler(const void* value);
    // Soft keys "Esc", "←", "→" and "OK" of the editors with a cursor.
    void SetCursorSoftKeys();
    // The OK action: validate, store, close, evReturn; a refusal posts the refresh.
    void ConfirmValue();
    // The Cancel action: close, evEscape.
    void CancelEdit();
    // Relabels Help, Cancel and OK.
    void SetButtonTexts();
    CBasicWindow* SoftKeyWindow() const { return softKeyWindow ? *softKeyWindow : nullptr; }
    // The variable itself, for the parts an editor makes that use the same soft keys.
    CBasicWindow* const* SoftKeyVariable() const { return softKeyWindow; }
    uint8_t OwnerFlag() const { return ownerFlag; }
    GuiThing* OwnerWindow() const { return ownerWindow; }
    const ModuleFormat* Format() const { return format; }

    GuiArea workArea;
    uint16_t positions = 0;
    uint16_t instance = 0;
    uint16_t cursor = 0;
    const Record* parameter = nullptr;
    CButton* cCancel = nullptr;
    CButton* cHelp = nullptr;
    CButton* cOK = nullptr;
    GuiPrompt* cTitle = nullptr;

private:
    void Build();

    vt::params::Language shownLanguage = vt::params::kEnglish;
    uint8_t messageBoxOpen = 0;
    uint8_t ownerFlag = 0;
    CEditMsgDlg* cMsgDlg = nullptr;
    const ModuleFormat* format = nullptr;
    GuiThing* savedFocus = nullptr;
    GuiThing* ownerWindow = nullptr;
    CBasicWindow* const* softKeyWindow = nullptr;
    char16_t title[kTitleLength + 1] = {};
    CEditMsgDlg* itsCEditMsgDlg = nullptr;
    IEditorOwner* itsCMenu = nullptr;
    CMenuFkts* itsCMenuFkts = nullptr;
    HandlerLookup handlerLookup = &vt::params::ParamHandlersOf;
};
