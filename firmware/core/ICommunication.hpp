#pragma once
// Interface implemented by CCommunication.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"
#include "framework/rtreactive.hpp"

class CCmdInterpreter;

class ICommunication : public virtual RtReactive {
public:
    virtual ~ICommunication() { CleanUpRelations(); }

    virtual std::uint8_t GetEthernetCode() = 0;
    // Command interpreter i of the links (0 Ethernet, 1 serial, 2 USB), or
    // null; none until the links object that owns them overrides this.
    virtual CCmdInterpreter* GetCCmdInterpreter(std::uint8_t index) {
        (void)index;
        return nullptr;
    }

    // Further operations are declared with the implementing subsystem.

    VT_LINKS_ICommunication
};
