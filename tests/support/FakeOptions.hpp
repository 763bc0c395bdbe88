/*
 * Serves the option getters straight from public fields, so a test changes what the code under
 * test reads by writing a field or calling a setter. The getters that return pointers to fields
 * hand out this object's own buffers, so the pointers last only as long as the object and show
 * later changes. Card-table entries arrive as pointers to an index, which are checked for null and
 * range before use.
 */
#pragma once
// The options as the setup handlers read them: card codes, application
// code, serial number, order code and MAC text, all set by the test.

#include <cstdint>
#include <cstring>

#include "firmware/core/IOptions.hpp"

class FakeOptions : public IOptions {
public:
    // Hardware positions 0 to 4 slots 1 to 5, 5 option 5 (power supply),
    // 6 fieldbus, 7 communication card.
    std::uint8_t digits[16] = {};
    std::uint16_t applicationCode = 0;
    std::uint8_t unitData[82] = {};
    char orderCode[21] = {};
    char16_t mac[18] = u"00-00-00-00-00-00";
    char firmwareId[8] = "QTX003A";
    char descriptionLine[100] = "QTX003A 4 00.01.06_BETA    00000000000  0000000000000000";
    // Card table entries 0 to 8 (1 power supply, 3-7 slots 1-5, 8 fieldbus).
    char cardVersions[9][26] = {};
    char cardSerials[9][17] = {};
    char16_t unitName[23] = {};
    std::uint8_t startScreen[16] = {};

    // Slots 1-5, option 5, fieldbus type, communication card, application code.
    void SetCards(std::uint8_t s1, std::uint8_t s2, std::uint8_t s3, std::uint8_t s4, std::uint8_t s5,
                  std::uint8_t option5, std::uint8_t fieldbus, std::uint8_t comm, std::uint16_t application) {
        // The order of this list fixes the positions: fieldbus lands in digits[6] and comm in
        // digits[7]. Positions 8 to 15 keep what they held.
        const std::uint8_t values[8] = {s1, s2, s3, s4, s5, option5, fieldbus, comm};
        std::memcpy(digits, values, sizeof values);
        applicationCode = application;
    }
    // Clearing 13 bytes and copying at most 12 keeps byte 12 zero, so the text is terminated and
    // no tail of a longer, earlier serial remains. The rest of unitData is untouched.
    void SetSerial(const char* serial) {
        std::memset(unitData, 0, 13);
        std::strncpy(reinterpret_cast<char*>(unitData), serial, 12);
    }
    void SetOrderCode(const char* code) { std::strncpy(orderCode, code, sizeof orderCode - 1); }

    std::uint8_t GetHardwareDigit(std::uint8_t position) override { return position < 16 ? digits[position] : 0; }
    std::uint16_t GetApplicationCode() override { return applicationCode; }
    std::uint8_t* GetUnitData() override { return unitData; }
    const char* GetUnitText() override { return orderCode; }
    const char* GetFirmwareId(const void*) override { return firmwareId; }
    const char* GetDescriptionLine(const void*) override { return descriptionLine; }
    const char* GetCardVersion(const std::uint32_t* entry) override {
        return entry != nullptr && *entry < 9 ? cardVersions[*entry] : nullptr;
    }
    const char* GetCardSerial(const std::uint32_t* entry) override {
        return entry != nullptr && *entry < 9 ? cardSerials[*entry] : nullptr;
    }
    const char16_t* GetUnitName() override { return unitName; }
    std::uint8_t* GetStartScreen() override { return startScreen; }
    // Stores the serial twice with different limits: a 14-character serial is kept whole in entry
    // 0, while unitData gets its first 12 characters.
    bool SetDeviceSerial(const char* serial) override {
        std::strncpy(cardSerials[0], serial, sizeof cardSerials[0] - 1);
        SetSerial(serial);
        return true;
    }
    bool SetCardSerial(const std::uint32_t* entry, const char* serial) override {
        if (entry == nullptr || *entry >= 9) return false;
        std::memset(cardSerials[*entry], 0, sizeof cardSerials[*entry]);
        std::strncpy(cardSerials[*entry], serial, sizeof cardSerials[*entry] - 1);
        // Entries 0, 2 and 8 are stored as well but answer false.
        return *entry == 1 || (*entry >= 3 && *entry <= 7);
    }
    char16_t* GetMacText(char16_t* buffer, std::uint16_t size) override {
        if (size == 0) return buffer;
        std::uint16_t n = 0;
        // Testing n + 1 keeps room for the terminator: with size 5, four characters are copied and
        // buffer[4] becomes 0.
        for (; n + 1 < size && mac[n] != 0; ++n) buffer[n] = mac[n];
        buffer[n] = 0;
        return buffer;
    }
};
