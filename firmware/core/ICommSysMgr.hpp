#pragma once
// Interface implemented by CCommSysMgr.

#include "firmware/core/ISysMgr.hpp"
#include "firmware/core/InterfaceLinks.hpp"
#include "framework/rtreactive.hpp"

class ICommSysMgr : public virtual RtReactive, public ISysMgr {
public:
    ICommSysMgr() : ISysMgr(10, 1000, nullptr) {}
    virtual ~ICommSysMgr() { CleanUpRelations(); }

    // Its operations are declared with the implementing subsystem.

    VT_LINKS_ICommSysMgr
};
