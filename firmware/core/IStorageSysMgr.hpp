#pragma once
// Interface implemented by CStorageSysMgr.

#include "firmware/core/ISysMgr.hpp"
#include "firmware/core/InterfaceLinks.hpp"
#include "framework/rtreactive.hpp"

class IStorageSysMgr : public virtual RtReactive, public ISysMgr {
public:
    IStorageSysMgr() : ISysMgr(10, 1000, nullptr) {}
    virtual ~IStorageSysMgr() { CleanUpRelations(); }

    // Its operations are declared with the implementing subsystem.

    VT_LINKS_IStorageSysMgr
};
