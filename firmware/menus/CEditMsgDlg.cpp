/*
 * Keeps the linked editor's message-box flag in step with the dialog, setting it on show and
 * clearing it on hide. The link is optional, so every use tests it first.
 */
#include "firmware/menus/CEditMsgDlg.hpp"

#include "firmware/menus/CEditor.hpp"
#include "gui-toolkit/GuiLock.hpp"

CEditMsgDlg::CEditMsgDlg(const vt::params::ModuleFormat* format, CBasicWindow* const* softKeyWindow, uint8_t ownerFlag)
    : CMessageDlg2(600, 350, 500, 250, format, softKeyWindow, "cEditor->cMsgDlg", ownerFlag, nullptr) {}

CEditMsgDlg::~CEditMsgDlg() {
    // Without this the editor would keep a pointer to a destroyed box.
    if (itsCEditor) itsCEditor->SetItsCEditMsgDlg(nullptr);
}

void CEditMsgDlg::OnHide() {
    CMessageDlg2::OnHide();
    if (itsCEditor) itsCEditor->SetMessageBoxOpen(0);
}

void CEditMsgDlg::OnShow() {
    CMessageDlg2::OnShow();
    if (itsCEditor) itsCEditor->SetMessageBoxOpen(1);
}

void CEditMsgDlg::ShowMessage(GuiThing* returnTo, const char16_t* text, const char16_t* title, uint32_t iconKind,
                              uint32_t buttonSet, uint32_t defaultButton, uint8_t language, bool useTitle) {
    GuiLockGuard lock;
    // Set ahead of Show, so the flag already stands while the box is being put up.
    if (itsCEditor) itsCEditor->SetMessageBoxOpen(1);
    Show(returnTo, text, title, iconKind, buttonSet, defaultButton, language, useTitle);
}
