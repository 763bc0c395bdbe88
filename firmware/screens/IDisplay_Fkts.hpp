#pragma once
// IDisplay_Fkts: the display's own settings (contrast, brightness) and its
// version, kept by the display driver.

#include <cstdint>

#include "firmware/screens/TVarDisplayFkts.hpp"

class IIOCards;

class IDisplay_Fkts {
public:
    virtual ~IDisplay_Fkts() = default;

    virtual std::uint8_t GetBrightness() = 0;
    virtual std::uint8_t GetContrast() = 0;
    virtual bool IsReady() = 0;
    // Copies the version text with its end (9 bytes) into the buffer.
    virtual void GetVersion(char* buffer) = 0;
    virtual void Reserved5() {}
    virtual void SetBrightness(std::uint8_t value) = 0;
    virtual void SetContrast(std::uint8_t value) = 0;
    virtual void Reserved8() {}

    // The I/O cards, stored when the graphic manager links its relations.
    void StoreItsIIOCards(IIOCards* cards) { itsIIOCards = cards; }
    IIOCards* GetItsIIOCards() const { return itsIIOCards; }

protected:
    TVarDisplayFkts* pVar = nullptr;
    IIOCards* itsIIOCards = nullptr;
};
