#pragma once
// Interface implemented by CRelais: the 12 relays of the cards, switched once
// at the end of every measuring cycle from the requests of all their users.
// Relays are numbered 0 to 11; other numbers are ignored (or answered as none).

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class IRelais {
public:
    virtual ~IRelais() { CleanUpRelations(); }

    // Switches each relay from the requests of this cycle.
    virtual void UpdateRelays() = 0;
    // The request of this cycle (1 on), 0 for a relay above 11.
    virtual std::uint8_t GetRelay(std::uint8_t relay) = 0;
    // 0 closing, 1 opening; 2 for a relay above 11.
    virtual std::uint32_t GetRelayMode(std::uint8_t relay) = 0;
    // A user asks for relay 0 to 11 on or off in this cycle; other numbers are ignored.
    virtual void SwitchRelay(std::uint8_t relay, std::uint8_t on) = 0;
    // Contact mode (null keeps it) and collective flag of a relay; ignored above 11.
    virtual void SetupRelay(std::uint8_t relay, const std::uint32_t* mode, std::uint8_t collective) = 0;
    // Drops every request of the last cycle.
    virtual void ClearRelays() = 0;

    VT_LINKS_IRelais
};
