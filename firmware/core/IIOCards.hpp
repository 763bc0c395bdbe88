#pragma once
// Interface implemented by CMeasurement.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class IIOCards {
public:
    virtual ~IIOCards() { CleanUpRelations(); }

    // Card positions: 0 to 4 the plug-in slots 1 to 5, 5 the power supply, 6 the
    // fieldbus module, 7 and 8 two fixed positions.
    virtual std::uint32_t GetCardKind(std::uint16_t position) = 0;
    virtual std::uint8_t IsDisplayOn() = 0;
    // Card texts into a buffer of at least 26 characters; false for positions
    // without a text.
    virtual bool GetCardText1(std::uint8_t position, char* text) = 0;
    virtual bool GetCardText2(std::uint8_t position, char* text) = 0;
    virtual void SetDisplayBrightness(std::uint8_t percent) = 0;
    // Hands a card's serial number to the card at a position (0 to 4 the
    // plug-in slots 1 to 5, 5 the power supply); false for other positions.
    virtual bool ServiceCardCommand(std::uint8_t position, const char* serial) = 0;

    VT_LINKS_IIOCards
};
