#pragma once
// The parts that the main control manager creates and the few operations it
// calls on them beyond their interfaces. The program hands the manager one
// object of this kind: it builds the concrete classes of this build (the real
// subsystems, or stand-ins of those not present) and reaches the operations
// that those classes declare themselves. Every creation may answer null for a
// part the build lacks; the manager then skips whatever needs that part, and
// every operation below does nothing (or answers "none") for a null part.
//
// All calls come from the manager's thread, except the deletions and the
// boot-loader hand-over of the destructor (the thread that deletes it).

#include <cstdint>

class IBootLoader;
class IClock;
class ICommSysMgr;
class IConfigData;
class IGraphicSysMgr;
class IKeyboard;
class IMeasurement;
class IMeasurementSysMgr;
class IOptions;
class IStorageSysMgr;
class ISupervisor;
class IUserManagement;
class I_SPI;
struct TUserSettings;

// The parts as they stand, handed to the operations below.
struct MainControlPartSet {
    const std::uint8_t* formatBlock = nullptr;  // the main menu module's format block
    std::uint8_t* setupData = nullptr;          // the applied setup record
    IOptions* options = nullptr;
    IClock* clock = nullptr;
    IKeyboard* keyboard = nullptr;
    IBootLoader* bootLoader = nullptr;
    IUserManagement* userManagement = nullptr;
    IGraphicSysMgr* graphic = nullptr;
    IStorageSysMgr* storage = nullptr;
    ICommSysMgr* comm = nullptr;
    IMeasurementSysMgr* measurement = nullptr;
};

// The summer-time settings of the setup, as the clock takes them: switching
// mode and region, then the end and the start rule (occurrence, weekday and
// month list values, hour and minute).
struct TSummerTimeSettings {
    std::uint32_t mode;
    std::uint32_t region;
    std::uint16_t end[5];
    std::uint16_t start[5];
};

class IMainControlParts {
public:
    virtual ~IMainControlParts() = default;

    // Creation, each with the arguments its constructor takes. The tag names
    // the member for the tagged allocation.
    virtual IOptions* NewOptions(const std::uint8_t* /*format*/, std::uint8_t /*allocFlag*/) { return nullptr; }
    virtual IClock* NewClock(const std::uint8_t* /*format*/, std::uint8_t /*allocFlag*/) { return nullptr; }
    virtual IKeyboard* NewKeyboard(std::uint8_t /*allocFlag*/) { return nullptr; }
    virtual IBootLoader* NewBootLoader(std::uint8_t /*allocFlag*/) { return nullptr; }
    virtual IUserManagement* NewUserManagement(const std::uint8_t* /*format*/, std::uint8_t /*allocFlag*/) {
        return nullptr;
    }
    virtual ISupervisor* NewSupervisor() { return nullptr; }
    virtual IGraphicSysMgr* NewGraphicSysMgr(std::uint32_t /*number*/, std::uint8_t /*sramCleared*/,
                                             std::uint8_t /*allocFlag*/) {
        return nullptr;
    }
    virtual IStorageSysMgr* NewStorageSysMgr(std::uint8_t /*sramCleared*/, std::uint8_t /*allocFlag*/) {
        return nullptr;
    }
    virtual ICommSysMgr* NewCommSysMgr(std::uint8_t /*sramCleared*/, std::uint8_t /*allocFlag*/) { return nullptr; }
    virtual IMeasurementSysMgr* NewMeasurementSysMgr(std::uint8_t /*sramCleared*/, std::uint8_t /*allocFlag*/) {
        return nullptr;
    }
    // Called by the manager's destructor once the subsystem managers are
    // deleted and before the options, clock and keyboard are: the devices the
    // parts object keeps of its own end here.
    virtual void ReleaseDevices() {}

    // The links between parts that their own interfaces declare (options to
    // the communication, measurement, memory and graphic objects, the user
    // management to its configuration data, the setup handlers' objects, ...).
    virtual void LinkParts(const MainControlPartSet& /*parts*/) {}
    // After the managers linked themselves: the clock's configuration data,
    // measurement and graphic manager, the boot loader's file system 0.
    virtual void LinkSubsystemObjects(const MainControlPartSet& /*parts*/) {}
    // The managers' Setup operations and the measurement's available channels.
    // The storage manager loads the saved setup into the record here.
    virtual void WireBaseObjects(const MainControlPartSet& /*parts*/) {}

    // ---- Options ----
    // LoadIdentity and SetUnitName with the unit name of the setup record.
    virtual void LoadIdentity(IOptions* /*options*/, const char16_t* /*unitName*/) {}
    virtual void SetUnitName(IOptions* /*options*/, const char16_t* /*unitName*/) {}
    // The hardware digit of a position (0 to 15) and the application code.
    virtual std::uint8_t HardwareDigit(IOptions* /*options*/, std::uint8_t /*position*/) { return 0; }
    virtual std::uint16_t ApplicationCode(IOptions* /*options*/) { return 0; }

    // ---- Setup model ----
    // Refreshes the setup model's cache of the fitted cards from the options.
    virtual void UpdateCardConfiguration(IOptions* /*options*/) {}
    // Corrects the display mode of a group slot to one its channel allows.
    virtual void CheckSlotMode(std::uint8_t* /*setup*/, std::uint16_t /*channel*/, std::uint16_t* /*mode*/) {}

    // ---- Clock ----
    // Date and time of the real-time clock; false when none can be read. A
    // null `spi` means no subsystem supplied the real-time clock.
    virtual bool ReadRealTimeClock(I_SPI* /*spi*/, std::uint16_t /*date*/[3], std::uint16_t /*time*/[3]) {
        return false;
    }
    // Starts the clock's time source (the real-time clock's tick).
    virtual void StartClock(I_SPI* /*spi*/, IClock* /*clock*/) {}
    virtual void SetSummerTimeRules(IClock* /*clock*/, const TSummerTimeSettings& /*settings*/) {}
    virtual void UpdateSummerTimeInstants(IClock* /*clock*/, double /*time*/) {}

    // ---- Keyboard ----
    virtual void StartKeyboard(IKeyboard* /*keyboard*/) {}
    virtual void SetKeyboardLed(IKeyboard* /*keyboard*/, std::uint8_t /*on*/) {}

    // ---- User management ----
    virtual void ApplyUserSettings(IUserManagement* /*users*/, const TUserSettings& /*settings*/) {}
    virtual void RevalidateUsers(IUserManagement* /*users*/) {}
    virtual void* GetUserTable(IUserManagement* /*users*/) { return nullptr; }

    // ---- Graphic manager ----
    virtual void GraphicOnSecond(IGraphicSysMgr* /*graphic*/) {}
    virtual std::uint8_t GraphicActivityFlag(IGraphicSysMgr* /*graphic*/) { return 0; }
    virtual void MarkSetupChanged(IGraphicSysMgr* /*graphic*/) {}
    virtual void UpdateDebugMode(IGraphicSysMgr* /*graphic*/) {}
    // Start step 3: the graphic manager's progress dialog goes to the storage manager.
    virtual void HandOverProgressDialog(IGraphicSysMgr* /*graphic*/, IStorageSysMgr* /*storage*/) {}

    // ---- Measurement ----
    // Display level in percent (0 dark, 100 lit), through to the I/O cards.
    virtual void SetDisplayBrightness(IMeasurement* /*measurement*/, std::uint8_t /*percent*/) {}
    // True when any of the measurement's three alarm flags is set.
    virtual bool AnyMeasurementFlag(IMeasurement* /*measurement*/) { return false; }
    // The state of a digital input (0 to 13): true while it is active.
    virtual bool DigitalInputActive(IMeasurement* /*measurement*/, std::uint8_t /*input*/) { return false; }
    // The measurement reports the state of its input cards.
    virtual void ReportCardFaults(const MainControlPartSet& /*parts*/) {}

    // ---- Measured-data storage ----
    // Saves the configuration from the applied setup, without a progress dialog.
    virtual void SaveSetup(IConfigData* /*configData*/, const std::uint8_t* /*setupData*/) {}
    // Saves the clock's operating-time counters (120 bytes).
    virtual void SaveCounters(IConfigData* /*configData*/, const std::uint8_t* /*counters*/) {}

    // ---- Supervisor and boot loader ----
    // Gives a new supervisor the clock and the storage manager's file systems
    // 0, 1 and 2, then starts it.
    virtual void StartSupervisor(ISupervisor* /*supervisor*/, IClock* /*clock*/, IStorageSysMgr* /*storage*/) {}
    // The boot loader's hand-over at the end of a shutdown.
    virtual void HandOverToBootLoader(IBootLoader* /*bootLoader*/) {}
};
