// CExtMediumMsg: the question dialog of the external-medium job controller
// ("Save setup to SD card?", "You can now remove the SD card."). A message
// box that knows whether it is shown and turns the answer into one event to
// its controller after it has closed: Yes evYes, No evNo, OK evReturn,
// Cancel evEscape. Without a controller it closes and sends nothing.
#pragma once

#include <cstdint>

#include "firmware/screens/CMessageDlg.hpp"

class CExtMediumCtrl;
class RtEvent;

class CExtMediumMsg : public CMessageDlg {
public:
    CExtMediumMsg(int16_t largeWidth, int16_t largeHeight, int16_t smallWidth, int16_t smallHeight,
                  const vt::params::ModuleFormat* language, CBasicWindow* const* softKeyWindow, const char* name,
                  uint8_t tagFlag);
    ~CExtMediumMsg() override;

    void OnHide() override;
    void OnCancel() override;
    void OnNo() override;
    void OnOk() override;
    void OnYes() override;

    // Shows the text with the icon kind's own title (the title argument is
    // not shown) and no window to hand the focus back to: the controller
    // asks the graphic manager for the last window itself.
    void ShowMessage(const char16_t* text, const char16_t* title, uint32_t iconKind, uint32_t buttonSet,
                     uint32_t defaultButton, uint8_t language);
    bool IsOpen() const { return msgOpen; }

    CExtMediumCtrl* GetItsCExtMediumCtrl() const { return itsCExtMediumCtrl; }
    // One side only; the controller sets both.
    void StoreItsCExtMediumCtrl(CExtMediumCtrl* controller) { itsCExtMediumCtrl = controller; }

private:
    void Answer(RtEvent* event);

    bool msgOpen = false;
    CExtMediumCtrl* itsCExtMediumCtrl = nullptr;
};
