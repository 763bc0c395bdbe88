// CMessageDlg2: the message box of reactive owners. After closing it hands
// the choice to its owner as an event (evReturn, evEscape, evYes, evNo),
// which runs later on the owner's thread; without an owner it closes like
// the plain box. Its destruction clears the owner's variable that held it.
#pragma once

#include <cstdint>

#include "firmware/screens/CMessageDlg.hpp"

class RtEvent;
class RtReactive;

class CMessageDlg2 : public CMessageDlg {
public:
    CMessageDlg2(int16_t largeWidth, int16_t largeHeight, int16_t smallWidth, int16_t smallHeight,
                 const vt::params::ModuleFormat* language, CBasicWindow* const* softKeyWindow, const char* name,
                 uint8_t tagFlag, RtReactive* owner);
    ~CMessageDlg2() override;

    void OnCancel() override;
    void OnNo() override;
    void OnOk() override;
    void OnYes() override;
    void OnHide() override;

    void ShowMessage(const char16_t* text, const char16_t* title, uint32_t iconKind, uint32_t buttonSet,
                     uint32_t defaultButton, uint8_t language, bool useTitle);
    bool IsShown() const { return shown != 0; }
    void SetOwner(RtReactive* value) { owner = value; }
    void SetDialogRef(CMessageDlg2** ref) { dialogRef = ref; }

private:
    void Answer(RtEvent* event);

    uint8_t shown = 0;
    CMessageDlg2** dialogRef = nullptr;
    RtReactive* owner = nullptr;
};
