#pragma once
// Interface implemented by CProgressDlg, CProgressDlgDM.

#include "firmware/core/InterfaceLinks.hpp"
#include "framework/rtreactive.hpp"

class IProgressDlg : public virtual RtReactive {
public:
    virtual ~IProgressDlg() { CleanUpRelations(); }

    // Removes the dialog from the screen and tells the graphic manager.
    virtual void Hide() = 0;
    // Empties the four soft keys of the screen in front.
    virtual void ClearSoftKeys() = 0;
    // Puts the dialog over the screen in front and tells the graphic manager.
    virtual void Show() = 0;

    VT_LINKS_IProgressDlg
};
