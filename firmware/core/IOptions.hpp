#pragma once
// Interface implemented by COptions.

#include <cstdint>
#include <string>

#include "firmware/core/IBasicOptions.hpp"
#include "firmware/core/InterfaceLinks.hpp"

class IOptions : public IBasicOptions {
public:
    virtual ~IOptions() { CleanUpRelations(); }

    // What the setup parameter handlers read of the options. Hardware
    // positions: 0 to 4 the card codes of slots 1 to 5, 5 option 5 (the
    // digital inputs of the power supply), 6 the fieldbus module, 7 the
    // communication card.
    virtual std::uint8_t GetHardwareDigit(std::uint8_t position) = 0;
    virtual std::uint16_t GetApplicationCode() = 0;
    // The unit data: the serial number's 8-bit text first.
    virtual std::uint8_t* GetUnitData() = 0;
    // The order code, an 8-bit text.
    virtual const char* GetUnitText() = 0;
    // The MAC address as "xx-xx-xx-xx-xx-xx" into `size` units (terminator included).
    virtual char16_t* GetMacText(char16_t* buffer, std::uint16_t size) = 0;
    // The product code ("QTX003A") and the one-line identification that
    // parameter files carry in their header.
    virtual const char* GetFirmwareId(const void* unused = nullptr) = 0;
    virtual const char* GetDescriptionLine(const void* unused = nullptr) = 0;

    // The version and serial texts of card table entry *entry (0 to 8: 1 the
    // power supply, 3 to 7 slots 1 to 5, 8 the fieldbus module); null for
    // another entry or without cards.
    virtual const char* GetCardVersion(const std::uint32_t* /*entry*/) { return nullptr; }
    virtual const char* GetCardSerial(const std::uint32_t* /*entry*/) { return nullptr; }
    // Takes a `LANGUAGE` value (0, 7, 8, 10, 13) as the device's language:
    // saves the applied setup and restarts the subsystems. 0 accepted, 2 an
    // unknown value; options that cannot change the language answer 2.
    virtual std::uint8_t ApplyLanguage(std::uint8_t /*code*/) { return 2; }
    // The device tag; null when none is known.
    virtual const char16_t* GetUnitName() { return nullptr; }
    // Copies of the device tag and of a card table entry's serial and
    // version texts, taken whole: a subsystem restart rewrites them while
    // the service commands read them from another thread. False for an
    // entry without texts.
    virtual std::u16string CopyUnitName() {
        const char16_t* name = GetUnitName();
        return name != nullptr ? name : u"";
    }
    // The description line, which a restart rewrites as well.
    virtual std::string CopyDescriptionLine() {
        const char* line = GetDescriptionLine();
        return line != nullptr ? line : "";
    }
    virtual bool CopyCardTexts(std::uint32_t entry, std::string& serial, std::string& version) {
        const char* s = GetCardSerial(&entry);
        const char* v = GetCardVersion(&entry);
        serial = s != nullptr ? s : "";
        version = v != nullptr ? v : "";
        return s != nullptr || v != nullptr;
    }
    // The record stored together with the unit data (the start-screen
    // names and logo); null when none is kept.
    virtual std::uint8_t* GetStartScreen() { return nullptr; }
    // The device's serial number (component 0 and the unit data) and the
    // serial text of card table entry *entry; false when nothing is kept.
    virtual bool SetDeviceSerial(const char* /*serial*/) { return false; }
    virtual bool SetCardSerial(const std::uint32_t* /*entry*/, const char* /*serial*/) { return false; }

    VT_LINKS_IOptions
};
