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

    // The applied setup block (IConfigData::kSetupSize bytes) that setup
    // imports and exports use; null while there is none. Callers hold the
    // setup lock while they use it.
    virtual std::uint8_t* GetSetupBlock() { return nullptr; }

    // The communication manager for callers on other threads (the shell's
    // service socket and console): null until the manager's thread has
    // created, linked and initialised it. The association itself is written
    // on that thread while it starts and is not for them.
    virtual ICommSysMgr* GetStartedCommSysMgr() { return GetItsICommSysMgr(); }

    // Further operations are declared with the implementing subsystem.

    VT_LINKS_IMainSysMgr
};
