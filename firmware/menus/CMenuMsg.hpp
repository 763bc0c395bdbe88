// CMenuMsg: the message box of a menu. The device's message box whose
// buttons send events to the menu's state machine (OK evReturn, Cancel
// evEscape, Yes evYes, No evNo) and which tells the menu while it is shown.
// Without a menu it shows and closes and sends nothing.
#pragma once

#include <cstdint>

#include "firmware/screens/CMessageDlg.hpp"

class CMenu;
class RtEvent;

class CMenuMsg : public CMessageDlg {
public:
    CMenuMsg(int16_t largeWidth, int16_t largeHeight, int16_t smallWidth, int16_t smallHeight,
             const vt::params::ModuleFormat* language, CBasicWindow* const* softKeyWindow, const char* name,
             uint8_t tagFlag);
    ~CMenuMsg() override;

    void OnCancel() override;
    void OnNo() override;
    void OnOk() override;
    void OnYes() override;

    // Shows the box over the menu's window with the kind's own title.
    void Show(const char16_t* text, const char16_t* title, uint32_t kind, uint32_t buttons, uint32_t focus,
              uint8_t language);

    CMenu* GetItsCMenu() const { return itsCMenu; }
    void LinkItsCMenu(CMenu* menu) { itsCMenu = menu; }
    void ReplaceItsCMenu(CMenu* menu);
    void SetItsCMenu(CMenu* menu);
    void CleanUpRelations();

private:
    void Answer(RtEvent* event);

    CMenu* itsCMenu = nullptr;
};
