#pragma once
// Interface implemented by CMainControlSysMgr.

#include <cstdint>

#include "firmware/core/ISysMgr.hpp"
#include "firmware/core/InterfaceLinks.hpp"
#include "framework/rtreactive.hpp"

class ILog;

class IMainSysMgr : public virtual RtReactive, public ISysMgr {
public:
    IMainSysMgr() : ISysMgr(10, 1000, nullptr) {}
    virtual ~IMainSysMgr() { CleanUpRelations(); }

    virtual ILog* GetBootLog() = 0;
    virtual ILog* GetErrorLog() = 0;

    // Further operations are declared with the implementing subsystem.

    VT_LINKS_IMainSysMgr
};
