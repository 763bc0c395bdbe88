#pragma once
// Interface implemented by CCommunication: the communication links, their
// command interpreters and the Ethernet address in use. The defaults answer
// as a device without links does.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"
#include "firmware/core/TEthernetSettings.hpp"
#include "firmware/core/TSerialLinkSettings.hpp"
#include "firmware/core/TUsbLinkSettings.hpp"
#include "framework/rtreactive.hpp"

class CCmdInterpreter;
class I_HAL_Ethernet;

class ICommunication : public virtual RtReactive {
public:
    virtual ~ICommunication() { CleanUpRelations(); }

    // 1 when the first Ethernet link is up, else 0 (the options' hardware digit 7).
    virtual std::uint8_t GetEthernetCode() = 0;
    // Command interpreter i of the links (0 Ethernet, 1 serial, 2 USB), or null.
    virtual CCmdInterpreter* GetCCmdInterpreter(std::uint8_t index) {
        (void)index;
        return nullptr;
    }
    virtual bool IsEthernetLinkUp() { return false; }
    // The address configuration in use; false when the link has none.
    virtual bool GetIPConfig(std::uint8_t ip[4], std::uint8_t mask[4], std::uint8_t gateway[4]) {
        for (int i = 0; i < 4; ++i) ip[i] = mask[i] = gateway[i] = 0;
        return false;
    }
    virtual bool SetEthernetSettings(std::uint8_t link, const TEthernetSettings& settings) {
        (void)link, (void)settings;
        return false;
    }
    virtual void SetSerialSettings(std::uint8_t link, const TSerialLinkSettings& settings) {
        (void)link, (void)settings;
    }
    virtual bool SetUSBSettings(std::uint8_t link, const TUsbLinkSettings& settings) {
        (void)link, (void)settings;
        return false;
    }
    // The serial port's mode (below 3).
    virtual void SetSerialMode(std::uint8_t mode) { (void)mode; }
    // Ethernet link `index` (only 0 exists), or null.
    virtual I_HAL_Ethernet* GetEthernetLink(std::uint8_t /*index*/) const { return nullptr; }

    VT_LINKS_ICommunication
};
