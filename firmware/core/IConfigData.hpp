#pragma once
// Interface implemented by CConfigData: everything about the device that must
// survive outside the measured data (setup, user table, exchange files, setup
// image, unit data, run times). Operations may be called from any thread; the
// implementation serialises them.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

struct TUserTable;

class IConfigData {
public:
    static constexpr std::uint32_t kSetupSize = 56576;
    static constexpr std::uint32_t kRunTimeSize = 120;        // the clock's counters
    static constexpr std::uint32_t kRunTimeRecordSize = 122;  // with their CRC
    static constexpr std::uint32_t kUnitDataSize = 82;
    static constexpr std::uint32_t kStartScreenSize = 16036;
    // Media of the storage manager's file systems.
    static constexpr std::uint16_t kInternalMedium = 0, kSDCard = 1, kUSBStick = 2;

    virtual ~IConfigData() { CleanUpRelations(); }

    // The 64 KiB working buffer (also the setup image) and its size.
    virtual std::uint8_t* GetBuffer(std::uint32_t* size) = 0;
    virtual void ReserveFlashAreas() = 0;
    // The newest valid run-time record (122 bytes); cleared and false when none.
    virtual bool LoadRunTimes(std::uint8_t* runTimes) = 0;
    // The setup from "configdata.dat" or its mirror (kSetupSize bytes); the
    // defaults and false when neither is valid.
    virtual bool LoadSetup(std::uint8_t* setup) = 0;
    // Applies a setup image with header (at most size bytes) to the setup record.
    virtual bool ApplySetupImage(const std::uint8_t* image, std::uint32_t size) = 0;
    virtual bool LoadSetupFromMedium(std::uint16_t medium, std::uint8_t* setup) = 0;
    virtual bool LoadSetupFromMediumToMain(std::uint16_t medium) = 0;
    virtual bool LoadUnitData(std::uint8_t* unitData, std::uint8_t* startScreen) = 0;
    virtual bool LoadUsers(TUserTable* table) = 0;
    virtual bool LoadUsersFromMedium(std::uint16_t medium, TUserTable* table) = 0;
    virtual bool LoadUsersFromMediumToUserManagement(std::uint16_t medium) = 0;
    // Writes the clock's 120-byte counters with their CRC; false without them.
    virtual bool SaveCounters(const std::uint8_t* counters) = 0;
    // Writes "configdata.dat" and its mirror; false when the file cannot be
    // built, opened or written (the mirror then repairs it at the next load).
    // A setup other than the edited working copy is the setup in force: the
    // working copy takes its changes where an open edit has not written.
    virtual bool SaveSetup(const std::uint8_t* setup, std::uint8_t showProgress) = 0;
    // Builds the setup image in the working buffer; the image stays as built
    // while the caller holds the setup lock (every setup operation takes it).
    virtual bool BuildSetupImage(const std::uint8_t* setup, std::uint8_t** image, std::uint32_t* length) = 0;
    virtual bool SaveSetupToMedium(std::uint16_t medium, const std::uint8_t* setup) = 0;
    virtual bool SaveSetupToMediumFromMain(std::uint16_t medium) = 0;
    virtual bool SaveUnitData(const std::uint8_t* unitData, const std::uint8_t* startScreen) = 0;
    // Saves the given user table (9,160 bytes) to the user file; with
    // showMessages the saving is announced. Only the file is written: the
    // user-management module's staging table stays as it is. False when the
    // table cannot be saved.
    virtual bool SaveUsers(const TUserTable* table, std::uint8_t showMessages) = 0;
    virtual bool SaveUsersToMedium(std::uint16_t medium, const TUserTable* table) = 0;
    virtual bool SaveUsersToMediumFromUserManagement(std::uint16_t medium) = 0;
    // 0 normal; 1 the mirrors alone count and the internal files are never
    // rewritten; 2 or more: defaults only.
    virtual void SetMode(std::uint8_t mode) = 0;
    // Mode 1 clears the setup file's mirror.
    virtual void ClearSetupBackup(std::uint16_t mode) = 0;

    VT_LINKS_IConfigData
};
