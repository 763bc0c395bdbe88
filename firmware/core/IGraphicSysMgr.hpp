#pragma once
// Interface implemented by CGraphicSysMgr.

#include <cstdint>

#include "firmware/core/ISysMgr.hpp"
#include "firmware/core/InterfaceLinks.hpp"
#include "framework/rtreactive.hpp"

class IGraphicSysMgr : public virtual RtReactive, public ISysMgr {
public:
    IGraphicSysMgr() : ISysMgr(10, 1000, nullptr) {}
    virtual ~IGraphicSysMgr() { CleanUpRelations(); }

    // Kind 1 clears the event list kept for deleted data and answers 1; kinds
    // 0 and 10 answer 1; any other kind 0.
    virtual std::uint8_t ClearDisplayedData(std::uint16_t kind) = 0;
    // The test mode screen's reactive object, or null when there is none (the
    // graphic manager that creates one overrides this).
    virtual RtReactive* GetTestMode() { return nullptr; }

    // The logged-in user in the screens' header (ID 8 and name 20 units);
    // showing one also restarts the count of inactivity. The caller holds no
    // setup or subsystem lock (the screens take the GUI lock).
    virtual void ShowLoggedInUser(const char16_t* id, const char16_t* name) = 0;
    virtual void ClearLoggedInUser() = 0;

    // While held, the manager does not give the input focus back to the
    // message list (a login dialog for a confirmation lies over it).
    virtual void SetFocusHeld(bool) {}

    // Further operations are declared with the implementing subsystem.

    VT_LINKS_IGraphicSysMgr
};
