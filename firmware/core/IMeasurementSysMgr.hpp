#pragma once
// Interface implemented by CMeasurementSysMgr.

#include "firmware/core/ISysMgr.hpp"
#include "firmware/core/InterfaceLinks.hpp"
#include "framework/rtreactive.hpp"

class IMeasurementSysMgr : public virtual RtReactive, public ISysMgr {
public:
    IMeasurementSysMgr() : ISysMgr(10, 1000, nullptr) {}
    virtual ~IMeasurementSysMgr() { CleanUpRelations(); }

    // Its operations are declared with the implementing subsystem.

    VT_LINKS_IMeasurementSysMgr
};
