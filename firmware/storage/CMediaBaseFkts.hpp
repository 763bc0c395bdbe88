#pragma once
// The platform-independent part of every medium: presence and state flags,
// the capacity figures, the recognition delay and the naming of the recorded
// files (family names and the parameter-file name). The PC's medium derives
// from it and fills the file and folder slots.
//
// A medium is used by its file system's thread and, for the internal memory,
// by the memory thread; the fields take no lock (the memory thread only
// touches the busy, lamp and recognition-delay slots).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "firmware/core/I_HAL_Media.hpp"

class CMediaBaseFkts : public I_HAL_Media {
public:
    static constexpr std::size_t kConfigBlockSize = 13584;
    static constexpr std::size_t kNameFamilies = 7;
    static constexpr std::size_t kMaxName = 260;  // capacity of every name buffer handed in
    static constexpr std::size_t kMaxDeviceId = 12;
    static constexpr std::uint32_t kReserveBytes = 1000000;  // kept free below the usable space
    static constexpr std::uint32_t kSDRecognitionTicks = 300;
    enum MediumType : std::uint32_t { kInternal = 0, kSDCard = 1, kUSBStick = 2 };

    explicit CMediaBaseFkts(std::uint32_t mediumType);
    ~CMediaBaseFkts() override = default;
    CMediaBaseFkts(const CMediaBaseFkts&) = delete;
    CMediaBaseFkts& operator=(const CMediaBaseFkts&) = delete;

    bool TickRecognitionDelay() override;
    void ClearRecognitionDelay() override { recognitionDelayActive = false; }
    std::int32_t GetConfigNumber() override { return configKnown ? configNumber : -1; }
    bool UpdateCapacity() override;
    std::uint32_t GetUsableCapacity() override { return usableTotalBytes; }
    std::int32_t GetSpareValue() override { return 0; }
    std::uint32_t GetTotalBytes() override { return totalBytes; }
    std::int32_t GetFillPercent() override { return usableTotalBytes == 0 ? -1 : fillPercent; }
    bool IsMediumFull() override { return full; }
    bool IsSuspended() override { return suspended; }
    bool IsWritable() override;
    void SetSuspended(bool value) override { suspended = value; }
    bool GetSpareFlagA() override { return false; }
    void SetBusy(bool value) override;
    // Family 0: the configuration block (at most kConfigBlockSize bytes are
    // kept); a new number marks families 0, 1, 2, 3, 5 and 6. Families 1 to 6:
    // data is a text (a copy is kept); a changed text marks its family.
    void SetConfiguration(std::uint16_t number, const void* data, std::uint16_t length, std::int32_t family) override;
    void ResetRecognitionDelay() override;
    bool ApplyIdentity(const TMediumIdentity& identity) override;
    bool GetSpareFlagB() override { return false; }

    // The name of a recorded file of family 0 to 6 at time (seconds since
    // 1899-12-30); joinDateTime joins date and time with '_'. Other families
    // give an empty name. name holds kMaxName characters.
    void BuildFileName(char* name, std::uint64_t time, bool joinDateTime, std::uint32_t family);
    // "QTX00xA.rpd"; name holds kMaxName characters.
    static void BuildParameterFileName(char* name);
    void BuildAllNames();
    void SetDeviceId(const char* text);

    std::uint32_t GetMediumType() const { return mediumType; }
    bool IsPresent() const { return present; }
    bool IsBusy() const { return busy; }
    bool IsRecognitionDelayActive() const { return recognitionDelayActive; }
    std::uint32_t GetRecognitionDelay() const { return recognitionDelay; }
    bool IsFamilyChanged(std::uint32_t family) const { return family < kNameFamilies && familyChanged[family]; }
    void ClearFamilyChanged(std::uint32_t family) {
        if (family < kNameFamilies) familyChanged[family] = false;
    }
    std::uint16_t GetNameLength(std::uint32_t family) const { return family < 8 ? nameLength[family] : 0; }
    std::uint32_t GetPrefixLength(std::uint32_t family) const {
        return family < kNameFamilies ? prefixLength[family] : 0;
    }
    const char* GetFamilyTag(std::uint32_t family) const { return family < kNameFamilies ? familyTag[family] : ""; }
    const char* GetDeviceId() const { return deviceId; }
    std::uint32_t GetIdentityWord() const { return identityWord; }
    std::uint32_t GetUsableFreeBytes() const { return usableFreeBytes; }
    // The four space figures of the last UpdateCapacity: total, free, used, reserved.
    void GetCapacityFigures(std::uint32_t figures[4]) const;

protected:
    bool present = false;
    bool configKnown = false;
    std::uint16_t configNumber = 0;
    std::uint32_t configLength = 0;
    std::uint8_t configBlock[kConfigBlockSize] = {};
    char familyExtension[kNameFamilies][5] = {};
    char familyTag[kNameFamilies][4] = {};
    std::uint32_t totalBytes = 0, freeBytes = 0, usedBytes = 0, reservedBytes = 0;
    std::uint32_t usableFreeBytes = 0, usableTotalBytes = 0;
    std::int32_t fillPercent = -1;
    bool full = true;
    bool busy = false;
    bool recognitionDelayActive = true;
    std::uint32_t recognitionDelay = 0;
    std::uint16_t nameLength[kNameFamilies + 1] = {};
    std::uint32_t prefixLength[kNameFamilies] = {};
    bool familyChanged[kNameFamilies] = {};
    char deviceId[kMaxDeviceId + 1] = {};
    std::uint32_t mediumType;
    bool suspended = false;
    std::uint32_t identityWord = 0;
    // Families 1 to 6; empty while none was handed over.
    std::optional<std::string> familyText[kNameFamilies];
};
