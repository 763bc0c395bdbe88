#pragma once
// The parts that the main control manager creates and the few operations it
// calls on them beyond their interfaces. The program hands the manager one
// object of this kind: it builds the concrete classes of this build (the real
// subsystems, or stand-ins of those not present) and reaches the operations
// that those classes declare themselves. Every creation may answer null for a
// part the build lacks; the manager then skips whatever needs that part.
//
// All calls come from the manager's thread, except the deletions and the
// boot-loader hand-over of the destructor (the thread that deletes it).

#include <cstdint>

class IBootLoader;
class IClock;
class ICommSysMgr;
class IGraphicSysMgr;
class IKeyboard;
class IMeasurementSysMgr;
class IOptions;
class IStorageSysMgr;
class ISupervisor;
class IUserManagement;
class I_SPI;
class IConfigData;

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

class IMainControlParts {
 public:
  virtual ~IMainControlParts() = default;

  // The main menu module's format block (byte 0 display language, byte 1
  // event-text language); null for none.
  virtual const std::uint8_t* FormatBlock() { return nullptr; }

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

  // The links between parts that their own interfaces declare (options to
  // the communication, measurement, memory and graphic objects, the user
  // management to its configuration data, the setup handlers' objects, ...).
  virtual void LinkParts(const MainControlPartSet& /*parts*/) {}
  // After the managers linked themselves: the clock's configuration data,
  // measurement and graphic manager, the boot loader's file system 0.
  virtual void LinkSubsystemObjects(const MainControlPartSet& /*parts*/) {}
  // The managers' Setup operations and the measurement's available channels.
  virtual void WireBaseObjects(const MainControlPartSet& /*parts*/) {}
  // The options take the unit name of the setup record.
  virtual void LoadIdentity(const MainControlPartSet& /*parts*/) {}
  // Date and time of the real-time clock; false when none can be read.
  virtual bool ReadRealTimeClock(I_SPI* /*spi*/, std::uint16_t /*date*/[3], std::uint16_t /*time*/[3]) {
    return false;
  }
  virtual void StartClock(IClock* /*clock*/) {}
  virtual void StartKeyboard(IKeyboard* /*keyboard*/) {}
  // Start step 3: the graphic manager's progress dialog goes to the storage manager.
  virtual void HandOverProgressDialog(IGraphicSysMgr* /*graphic*/, IStorageSysMgr* /*storage*/) {}
  // Saves the configuration from the applied setup, without a progress dialog.
  virtual void SaveSetup(IConfigData* /*configData*/, const std::uint8_t* /*setupData*/) {}
  // The measurement reports the state of its input cards.
  virtual void ReportCardFaults(const MainControlPartSet& /*parts*/) {}
  // The boot loader's hand-over at the end of a shutdown.
  virtual void HandOverToBootLoader(IBootLoader* /*bootLoader*/) {}
};
