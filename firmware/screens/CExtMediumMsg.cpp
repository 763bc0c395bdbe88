#include "firmware/screens/CExtMediumMsg.hpp"

#include <new>

#include "firmware/core/Events.hpp"
#include "firmware/screens/CExtMediumCtrl.hpp"
#include "gui-toolkit/GuiLock.hpp"

CExtMediumMsg::CExtMediumMsg(int16_t largeWidth, int16_t largeHeight, int16_t smallWidth, int16_t smallHeight,
                             const vt::params::ModuleFormat* language, CBasicWindow* const* softKeyWindow,
                             const char* name, uint8_t tagFlag)
    : CMessageDlg(largeWidth, largeHeight, smallWidth, smallHeight, language, softKeyWindow, name, tagFlag) {}

CExtMediumMsg::~CExtMediumMsg() {
    GuiLockGuard lock;
    if (itsCExtMediumCtrl != nullptr && itsCExtMediumCtrl->GetItsCExtMediumMsg() == this)
        itsCExtMediumCtrl->StoreItsCExtMediumMsg(nullptr);
    itsCExtMediumCtrl = nullptr;
}

void CExtMediumMsg::ShowMessage(const char16_t* text, const char16_t* title, uint32_t iconKind, uint32_t buttonSet,
                                uint32_t defaultButton, uint8_t language) {
    GuiLockGuard lock;
    SetLanguage(language);
    msgOpen = true;
    Show(nullptr, text, title, iconKind, buttonSet, defaultButton, language, false);
}

// Every way off the screen passes here: a button, the controller's close,
// a removal by the toolkit.
void CExtMediumMsg::OnHide() { msgOpen = false; }

// The box has closed when the controller hears of the answer, so the
// controller may show its next question right away. A press that reaches a
// box already closed (a second key queued behind the first) answers
// nothing: it must not answer the next question unseen.
void CExtMediumMsg::Answer(RtEvent* event) {
    if (event == nullptr) return;
    RtReactive* controller = itsCExtMediumCtrl;
    if (controller == nullptr || !controller->GenerateDefaultEvent(event)) delete event;
}

void CExtMediumMsg::OnCancel() {
    const bool wasOpen = msgOpen;
    CMessageDlg::OnCancel();
    if (wasOpen) Answer(new (std::nothrow) evEscape());
}

void CExtMediumMsg::OnNo() {
    const bool wasOpen = msgOpen;
    CMessageDlg::OnNo();
    if (wasOpen) Answer(new (std::nothrow) evNo());
}

void CExtMediumMsg::OnOk() {
    const bool wasOpen = msgOpen;
    CMessageDlg::OnOk();
    if (wasOpen) Answer(new (std::nothrow) evReturn());
}

void CExtMediumMsg::OnYes() {
    const bool wasOpen = msgOpen;
    CMessageDlg::OnYes();
    if (wasOpen) Answer(new (std::nothrow) evYes());
}
