#pragma once
// The device's identity card: firmware identifier and version, unit name,
// versions and serial numbers of the device and its cards, the hardware code
// of the fitted cards, the MAC text, the start-screen names and logo, and the
// one-line description that parameter files and service answers carry.

#include <cstdint>
#include <mutex>
#include <string>

#include "firmware/core/IOptions.hpp"

class COptions : public IOptions {
public:
    static constexpr const char* kFirmwareId = "QTX003A";
    static constexpr const char* kFirmwareVersion = "00.01.06_BETA";
    static constexpr std::uint32_t kUnitDataSize = 82;
    static constexpr std::uint32_t kStartScreenSize = 16036;
    static constexpr std::uint32_t kUnitSerialOffset = 0;
    static constexpr std::uint32_t kUnitMacOffset = 13;
    static constexpr std::uint32_t kUnitTextOffset = 40;
    static constexpr std::uint32_t kMaxUnitText = 20;
    static constexpr std::uint32_t kMaxUnitName = 22;
    static constexpr std::uint32_t kMaxName = 30;
    static constexpr std::uint32_t kEntries = 9;
    static constexpr std::uint32_t kVersionSize = 26;
    static constexpr std::uint32_t kSerialSize = 17;
    static constexpr std::uint32_t kDescriptionSize = 56;
    static constexpr std::uint32_t kDigits = 16;
    // The serial number's field in the description line.
    static constexpr std::uint32_t kDescriptionSerialWidth = 12;

    COptions();
    ~COptions() override;

    COptions(const COptions&) = delete;
    COptions& operator=(const COptions&) = delete;

    // The front panel's "Application" option when a panel is registered (the
    // simulated device has no other source of it), else the code set last.
    std::uint16_t GetApplicationCode() override;
    void SetApplicationCode(std::uint16_t code) { applicationCode = code; }
    std::uint8_t* GetUnitData() override { return pUnitData; }
    const char16_t* GetUnitName() override { return unitName; }
    const char* GetCardVersion(const std::uint32_t* entry) override;
    const char* GetCardSerial(const std::uint32_t* entry) override;
    std::u16string CopyUnitName() override;
    std::string CopyDescriptionLine() override;
    bool CopyCardTexts(std::uint32_t entry, std::string& serial, std::string& version) override;
    // The MAC address as "xx-xx-xx-xx-xx-xx" into `size` units (terminator included).
    char16_t* GetMacText(char16_t* buffer, std::uint16_t size) override;
    bool IsPositionFitted(std::uint8_t position) { return GetHardwareDigit(position) != 0; }
    std::uint8_t GetHardwareDigit(std::uint8_t position) override {
        std::lock_guard<std::mutex> hold(textLock);
        return position < kDigits ? hardwareDigits[position] : 0;
    }
    const char* GetUnitText() override { return reinterpret_cast<const char*>(pUnitData + kUnitTextOffset); }
    void SetHardwareDigit(std::uint8_t position, std::uint8_t value);
    std::uint8_t GetStartScreenMode() { return 1; }
    const char* GetFirmwareId(const void* unused = nullptr) override;
    const char* GetFirmwareVersion() { return kFirmwareVersion; }
    std::uint8_t* GetStartScreen() override { return pStartScreen; }
    bool GetLogoPlacement(std::uint16_t width, std::uint16_t height, std::uint8_t header[16], std::int16_t* x,
                          std::int16_t* y);
    const char16_t* GetDeviceTypeName() { return deviceTypeName; }
    const char16_t* GetProductName() { return productName; }
    const char* GetDescriptionLine(const void* unused = nullptr) override;
    bool SplitChannelIndex(std::uint16_t flat, std::uint16_t* group, std::uint16_t* index);
    bool SetDeviceSerial(const char* serial) override;
    bool SetCardSerial(const std::uint32_t* entry, const char* serial) override;
    // 0 when the language code is one of the five, else 2 (nothing changes).
    std::uint8_t ApplyLanguage(std::uint8_t code) override;
    bool SetUnitText(const char* text);
    std::int16_t JoinChannelIndex(std::uint16_t group, std::uint16_t index);

    bool LoadIdentity(const char16_t* unitNameText);
    void SetUnitName(const char16_t* text);
    void UpdateApplicationCode();
    void BuildDescriptionLine();
    static std::uint32_t MapCardIndex(std::uint8_t position);

private:
    void BuildDescriptionLineLocked();

    // A leaf lock over the hardware code and the texts that a restart
    // rewrites (unit name, versions, serials, description line); nothing is
    // called while it is held.
    std::mutex textLock;
    std::uint8_t hardwareDigits[kDigits] = {};
    std::uint16_t applicationCode = 0;
    std::uint8_t* pStartScreen = nullptr;
    std::uint8_t* pUnitData = nullptr;
    char16_t unitName[kMaxUnitName + 1] = {};
    char versions[kEntries][kVersionSize] = {};
    char serials[kEntries][kSerialSize] = {};
    char16_t deviceTypeName[kMaxName + 1] = {};
    char16_t productName[kMaxName + 1] = {};
    char descriptionLine[kDescriptionSize] = {};
};
