#pragma once
// The parts of the device that exist in every build: the options, the clock,
// the keyboard, the boot loader and the debug mode's supervisor, and the
// operations of their concrete classes that the main control manager calls.
// The subsystem managers come from a derived factory.
//
// The real-time clock on the SPI bus is the storage manager's; only where no
// storage manager supplies one do these parts keep one of their own: it is
// set to the PC's time when the clock first reads it, gives the clock its
// tick, and ends before the clock does. The applied setup record starts from
// the setup that a derived factory loads (LoadSavedSetup), without one from
// the setup model's defaults.

#include <cstdint>
#include <functional>

#include "firmware/core/IMainControlParts.hpp"

class C_SPI;

class DeviceParts : public IMainControlParts {
public:
    DeviceParts();
    ~DeviceParts() override;

    DeviceParts(const DeviceParts&) = delete;
    DeviceParts& operator=(const DeviceParts&) = delete;

    IOptions* NewOptions(const std::uint8_t* format, std::uint8_t allocFlag) override;
    IClock* NewClock(const std::uint8_t* format, std::uint8_t allocFlag) override;
    IKeyboard* NewKeyboard(std::uint8_t allocFlag) override;
    IBootLoader* NewBootLoader(std::uint8_t allocFlag) override;
    // The user management starts from the user-management defaults until a
    // storage manager loads the user file into it.
    IUserManagement* NewUserManagement(const std::uint8_t* format, std::uint8_t allocFlag) override;
    ISupervisor* NewSupervisor() override;
    void ReleaseDevices() override;

    void LinkParts(const MainControlPartSet& parts) override;
    // The clock's configuration data and the boot loader's file system 0
    // (its "A:/boot.cfg" lives on the internal medium).
    void LinkSubsystemObjects(const MainControlPartSet& parts) override;
    void WireBaseObjects(const MainControlPartSet& parts) override;

    void LoadIdentity(IOptions* options, const char16_t* unitName) override;
    void SetUnitName(IOptions* options, const char16_t* unitName) override;
    std::uint8_t HardwareDigit(IOptions* options, std::uint8_t position) override;
    std::uint16_t ApplicationCode(IOptions* options) override;

    void UpdateCardConfiguration(IOptions* options) override;
    void CheckSlotMode(std::uint8_t* setup, std::uint16_t channel, std::uint16_t* mode) override;

    bool ReadRealTimeClock(I_SPI* spi, std::uint16_t date[3], std::uint16_t time[3]) override;
    void StartClock(I_SPI* spi, IClock* clock) override;
    void SetSummerTimeRules(IClock* clock, const TSummerTimeSettings& settings) override;
    void UpdateSummerTimeInstants(IClock* clock, double time) override;

    void StartKeyboard(IKeyboard* keyboard) override;
    void SetKeyboardLed(IKeyboard* keyboard, std::uint8_t on) override;

    void ApplyUserSettings(IUserManagement* users, const TUserSettings& settings) override;
    void RevalidateUsers(IUserManagement* users) override;
    void* GetUserTable(IUserManagement* users) override;
    // The measurement engine's display level, alarm flags, digital input
    // states and card report.
    void SetDisplayBrightness(IMeasurement* measurement, std::uint8_t percent) override;
    bool AnyMeasurementFlag(IMeasurement* measurement) override;
    bool DigitalInputActive(IMeasurement* measurement, std::uint8_t input) override;
    void ReportCardFaults(const MainControlPartSet& parts) override;

    void StartSupervisor(ISupervisor* supervisor, IClock* clock, IStorageSysMgr* storage) override;
    void SaveSetup(IConfigData* configData, const std::uint8_t* setupData) override;
    void SaveCounters(IConfigData* configData, const std::uint8_t* counters) override;
    void HandOverToBootLoader(IBootLoader* bootLoader) override;

    // Runs on the setup record right after the saved setup (or the defaults)
    // is loaded at the first start (the headless mode's setup values).
    void SetSetupEdit(std::function<void(std::uint8_t* setup)> edit) { setupEdit = std::move(edit); }
    // Whether a real-time clock of our own was ever made because no subsystem
    // supplied one (with a storage manager there must be none beside its own).
    bool MadeOwnRealTimeClock() const { return madeOwnSpi; }

protected:
    // Loads the saved setup into the applied record (and what is saved with
    // it); false when the build has nothing saved to load, and the record
    // then starts from the defaults.
    virtual bool LoadSavedSetup(const MainControlPartSet&) { return false; }

    // The real-time clock to use: the one a subsystem supplied, else our own.
    I_SPI* RealTimeClock(I_SPI* supplied);

private:
    C_SPI* ownSpi = nullptr;
    bool madeOwnSpi = false;
    I_SPI* startedSpi = nullptr;  // the real-time clock whose tick runs
    // What LinkParts registered with the setup handlers, cleared before the
    // options and the clock are deleted.
    IOptions* linkedOptions = nullptr;
    IClock* linkedClock = nullptr;
    // Its links to the clock and the options end with the devices: it is
    // deleted after them.
    IUserManagement* userManagement = nullptr;
    bool setupLoaded = false;
    bool displayLit = false;  // lit once at the first start, as no display driver does it yet
    std::function<void(std::uint8_t* setup)> setupEdit;
};
