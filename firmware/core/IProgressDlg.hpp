#pragma once
// Interface implemented by CProgressDlg, CProgressDlgDM.

#include "firmware/core/InterfaceLinks.hpp"
#include "framework/rtreactive.hpp"

class IProgressDlg : public virtual RtReactive {
public:
    virtual ~IProgressDlg() { CleanUpRelations(); }

    // Its operations are declared with the implementing subsystem.

    VT_LINKS_IProgressDlg
};
