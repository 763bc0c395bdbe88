/*
 * Turns the choices of the message box into events for a reactive owner. Each choice first closes
 * the box through the base class and then sends its event, so the box is already closed when the
 * owner is told.
 */
#include "firmware/screens/CMessageDlg2.hpp"

#include "firmware/core/Events.hpp"
#include "gui-toolkit/GuiLock.hpp"

CMessageDlg2::CMessageDlg2(int16_t largeWidth, int16_t largeHeight, int16_t smallWidth, int16_t smallHeight,
                           const vt::params::ModuleFormat* language, CBasicWindow* const* softKeyWindow,
                           const char* name, uint8_t tagFlag, RtReactive* reactiveOwner)
    : CMessageDlg(largeWidth, largeHeight, smallWidth, smallHeight, language, softKeyWindow, name, tagFlag),
      owner(reactiveOwner) {}

CMessageDlg2::~CMessageDlg2() {
    // Clears the outside pointer to this dialog so that it does not dangle.
    if (dialogRef) *dialogRef = nullptr;
}

void CMessageDlg2::ShowMessage(const char16_t* text, const char16_t* title, uint32_t iconKind, uint32_t buttonSet,
                               uint32_t defaultButton, uint8_t language, bool useTitle) {
    GuiLockGuard lock;
    shown = 1;
    // Without a return window, Close raises nothing.
    Show(nullptr, text, title, iconKind, buttonSet, defaultButton, language, useTitle);
}

void CMessageDlg2::OnHide() { shown = 0; }

void CMessageDlg2::Answer(RtEvent* event) {
    // The event changes hands only if the owner accepts it; with no owner or a refusal it is
    // deleted here.
    if (!owner || !owner->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

void CMessageDlg2::OnOk() {
    CMessageDlg::OnOk();
    Answer(new evReturn);
}

void CMessageDlg2::OnCancel() {
    CMessageDlg::OnCancel();
    Answer(new evEscape);
}

void CMessageDlg2::OnYes() {
    CMessageDlg::OnYes();
    Answer(new evYes);
}

void CMessageDlg2::OnNo() {
    CMessageDlg::OnNo();
    Answer(new evNo);
}
