/*
 * Turns the buttons of a menu's message box into events for that menu. Show marks the message as
 * shown on the menu before the box opens; each button handler runs the base class handler first,
 * then Answer clears the mark and passes the event on. The link to the menu has two ends, which
 * the relation methods change together and the destructor drops under the GUI lock.
 */
#include "firmware/menus/CMenuMsg.hpp"

#include "firmware/core/Events.hpp"
#include "firmware/menus/CMenu.hpp"
#include "gui-toolkit/GuiLock.hpp"

CMenuMsg::CMenuMsg(int16_t largeWidth, int16_t largeHeight, int16_t smallWidth, int16_t smallHeight,
                   const vt::params::ModuleFormat* language, CBasicWindow* const* softKeyWindow, const char* name,
                   uint8_t tagFlag)
    : CMessageDlg(largeWidth, largeHeight, smallWidth, smallHeight, language, softKeyWindow, name, tagFlag) {}

CMenuMsg::~CMenuMsg() {
    GuiLockGuard lock;
    CleanUpRelations();
}

// The menu's back pointer is cleared only while it still names this box, so a box that the menu
// has already replaced does not cut its successor's link.
void CMenuMsg::CleanUpRelations() {
    if (itsCMenu && itsCMenu->GetItsCMenuMsg() == this) itsCMenu->LinkItsCMenuMsg(nullptr);
    itsCMenu = nullptr;
}

void CMenuMsg::ReplaceItsCMenu(CMenu* menu) {
    if (itsCMenu && itsCMenu != menu && itsCMenu->GetItsCMenuMsg() == this) itsCMenu->LinkItsCMenuMsg(nullptr);
    itsCMenu = menu;
}

void CMenuMsg::SetItsCMenu(CMenu* menu) {
    ReplaceItsCMenu(menu);
    if (menu) menu->ReplaceItsCMenuMsg(this);
}

void CMenuMsg::Show(const char16_t* text, const char16_t* title, uint32_t kind, uint32_t buttons, uint32_t focus,
                    uint8_t language) {
    GuiLockGuard lock;
    if (itsCMenu) itsCMenu->SetMessageShown(1);
    CMessageDlg::Show(itsCMenu ? itsCMenu->GetWindowPart() : nullptr, text, title, kind, buttons, focus, language,
                      false);
}

// Takes ownership of the event: it is deleted here when there is no menu or when GenerateEvent
// returns false.
void CMenuMsg::Answer(RtEvent* event) {
    if (!itsCMenu) {
        delete event;
        return;
    }
    itsCMenu->SetMessageShown(0);
    if (!itsCMenu->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

void CMenuMsg::OnCancel() {
    CMessageDlg::OnCancel();
    Answer(new evEscape);
}

void CMenuMsg::OnNo() {
    CMessageDlg::OnNo();
    Answer(new evNo);
}

void CMenuMsg::OnOk() {
    CMessageDlg::OnOk();
    Answer(new evReturn);
}

void CMenuMsg::OnYes() {
    CMessageDlg::OnYes();
    Answer(new evYes);
}
