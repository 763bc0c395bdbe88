#pragma once
// CEditMsgDlg: the message box of a value editor (help texts, refused
// values). It has no reactive owner, so its buttons only close it; while it
// is shown the editor knows, so that the editor's focus gain goes to the box.

#include <cstdint>

#include "firmware/screens/CMessageDlg2.hpp"

class CEditor;

class CEditMsgDlg : public CMessageDlg2 {
public:
    CEditMsgDlg(const vt::params::ModuleFormat* format, CBasicWindow* const* softKeyWindow, uint8_t ownerFlag);
    ~CEditMsgDlg() override;

    void OnHide() override;
    void OnShow() override;

    // Shows the box over the editor; closing it gives the focus back to returnTo.
    void ShowMessage(GuiThing* returnTo, const char16_t* text, const char16_t* title, uint32_t iconKind,
                     uint32_t buttonSet, uint32_t defaultButton, uint8_t language, bool useTitle);

    void SetItsCEditor(CEditor* editor) { itsCEditor = editor; }
    CEditor* GetItsCEditor() const { return itsCEditor; }

private:
    CEditor* itsCEditor = nullptr;
};
