#pragma once
// Interface implemented by CCommSysMgr.

#include "firmware/core/ISysMgr.hpp"
#include "firmware/core/InterfaceLinks.hpp"
#include "framework/rtreactive.hpp"

class IInstantValue;

class ICommSysMgr : public virtual RtReactive, public ISysMgr {
public:
    ICommSysMgr() : ISysMgr(10, 1000, nullptr) {}
    virtual ~ICommSysMgr() { CleanUpRelations(); }

    // The instant-value service the manager owns; none by default.
    virtual IInstantValue* GetItsIInstantValue() const { return nullptr; }
    // Stops the instant values' refresh; the manager reports its stop when
    // the service has stopped.
    virtual void StopInstantValues() {}

    VT_LINKS_ICommSysMgr
};
