/*
 * Creates the options, clock, keyboard, boot loader, user management and supervisor for the main
 * control manager and passes its calls on to them. The manager holds interfaces, so the forwarding
 * methods cast to the class the matching New method made; a null part turns a call into a no-op or
 * a zero result. LinkParts registers the clock, options and user management with the setup model
 * and links them to each other, LinkSubsystemObjects adds the storage side, and WireBaseObjects
 * fills the setup record once. ReleaseDevices undoes the registrations and must run while the
 * clock and options still exist.
 */
#include "firmware/parts/DeviceParts.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "firmware/core/CBootLoader.hpp"
#include "firmware/core/CClock.hpp"
#include "firmware/core/CKeyboard.hpp"
#include "firmware/core/CMainControlSysMgr.hpp"
#include "firmware/core/COptions.hpp"
#include "firmware/core/CSupervisor.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/ICommSysMgr.hpp"
#include "firmware/core/IConfigData.hpp"
#include "firmware/core/IFileFunctions.hpp"
#include "firmware/core/IFileSystem.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/IMeasurementSysMgr.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/core/IUserManagement.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/hal-pc/C_HAL_SPI.hpp"
#include "firmware/hal-pc/C_SPI.hpp"
#include "firmware/measurement/CDigitalCh.hpp"
#include "firmware/measurement/CMeasurement.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/ChannelProperties.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/ValueRecord.hpp"
#include "firmware/users/CUserManagement.hpp"

namespace {

// The measurement engine behind the manager's measurement link.
CMeasurement* Engine(IMeasurement* measurement) { return dynamic_cast<CMeasurement*>(measurement); }

}  // namespace

DeviceParts::DeviceParts() = default;

// A derived factory's part is already destroyed here, so the call lands in this class's own
// ReleaseDevices. After an earlier release it finds null pointers and changes nothing.
DeviceParts::~DeviceParts() { ReleaseDevices(); }

IOptions* DeviceParts::NewOptions(const std::uint8_t*, std::uint8_t allocFlag) {
    return TaggedNewObject<COptions>("CMainControlSysMgr::cOptions", allocFlag);
}

IClock* DeviceParts::NewClock(const std::uint8_t* format, std::uint8_t allocFlag) {
    return TaggedNewObject<CClock>("CMainControlSysMgr::cClock", allocFlag, format);
}

IKeyboard* DeviceParts::NewKeyboard(std::uint8_t allocFlag) {
    return TaggedNewObject<CKeyboard>("CMainControlSysMgr::cKeyboard", allocFlag);
}

IBootLoader* DeviceParts::NewBootLoader(std::uint8_t allocFlag) {
    return TaggedNewObject<CBootLoader>("CMainControlSysMgr::cBootLoader", allocFlag);
}

IUserManagement* DeviceParts::NewUserManagement(const std::uint8_t* format, std::uint8_t allocFlag) {
    auto* users = TaggedNewObject<CUserManagement>("CMainControlSysMgr::cUserManagement", allocFlag, format, allocFlag);
    if (users == nullptr) return nullptr;
    const vt::params::ModuleDesc& module = vt::params::UserManagementModule();
    vt::params::ModuleStorage<sizeof(TUserTable), 1024> defaults;
    // The image is copied byte for byte into a TUserTable, so the module's record must have
    // exactly that size, and its changed bytes must fit the 1024 reserved above. If a check or the
    // loading fails, the new object keeps the table its constructor gave it and is returned all
    // the same.
    if (module.recordSize == sizeof(TUserTable) && module.changedSize <= sizeof defaults.changed) {
        vt::params::ValueRecord record(module, std::span<std::byte>(defaults.values),
                                       std::span<std::uint8_t>(defaults.changed, module.changedSize));
        if (vt::params::LoadUserManagementDefaults(record)) {
            TUserTable table;
            std::memcpy(&table, defaults.values, sizeof table);
            users->ReplaceUserTable(table);
        }
    }
    userManagement = users;
    return users;
}

// Plain allocation, no thread: the supervisor runs on the framework main thread.
ISupervisor* DeviceParts::NewSupervisor() { return new CSupervisor(nullptr); }

void DeviceParts::ReleaseDevices() {
    // The manager deletes the options and the clock right after this.
    if (linkedOptions != nullptr && vt::params::OptionsObject() == linkedOptions) vt::params::SetOptionsObject(nullptr);
    // The comparison leaves a clock in place that someone else has registered since LinkParts ran;
    // the options above are handled the same way.
    if (linkedClock != nullptr && vt::params::ClockObject() == linkedClock) vt::params::SetClockObject(nullptr);
    linkedOptions = nullptr;
    linkedClock = nullptr;
    delete ownSpi;
    ownSpi = nullptr;
    // StartClock compares against this pointer; left standing, it could match a new clock at the
    // address of the deleted one, whose tick would then not be started.
    startedSpi = nullptr;
    if (userManagement != nullptr) {
        if (vt::params::UserManagementObject() == userManagement) vt::params::SetUserManagementObject(nullptr);
        userManagement->StoreItsIClock(nullptr);
        userManagement->StoreItsIOptions(nullptr);
        userManagement = nullptr;
    }
}

// The clock and the options are registered even when null, which replaces an earlier registration,
// while the user management is registered only when there is one.
void DeviceParts::LinkParts(const MainControlPartSet& parts) {
    // The setup handlers reach the clock and the card codes through these.
    linkedClock = parts.clock;
    vt::params::SetClockObject(parts.clock);
    linkedOptions = parts.options;
    vt::params::SetOptionsObject(parts.options);
    // The cast holds because NewClock makes a CClock; a derived factory that overrides NewClock
    // must return that class or one derived from it.
    if (parts.clock != nullptr) static_cast<CClock*>(parts.clock)->SetItsIKeyboard(parts.keyboard);
    if (IOptions* options = parts.options) {
        options->StoreItsIClock(parts.clock);
        // The identity's hardware digits come from these: without the I/O cards
        // every slot reads as empty and the setup checks switch off the channels
        // of every fitted card.
        if (parts.measurement != nullptr) options->StoreItsIIOCards(parts.measurement->GetItsIIOCards());
        if (parts.comm != nullptr) options->StoreItsICommunication(parts.comm->GetItsICommunication());
        if (parts.graphic != nullptr) options->StoreItsIGraphic(parts.graphic->GetItsIGraphic());
    }
    if (IUserManagement* users = parts.userManagement) {
        // The setup handlers (access flags, user-table operations) reach it here.
        vt::params::SetUserManagementObject(users);
        users->StoreItsIClock(parts.clock);
        users->StoreItsIOptions(parts.options);
        if (parts.comm != nullptr) users->StoreItsICommunication(parts.comm->GetItsICommunication());
        if (parts.storage != nullptr) {
            if (IMemory* memory = parts.storage->GetItsIMemory()) users->LinkItsIMemory(memory);
            users->StoreItsIConfigData(parts.storage->GetItsIConfigData());
        }
    }
}

// May be called repeatedly. Its two halves are guarded separately: the display is tried again
// until a measurement engine turns up, and the setup record is filled once, on the first call that
// brings one.
void DeviceParts::WireBaseObjects(const MainControlPartSet& parts) {
    // No display driver lights the display yet: the I/O cards' display flag
    // would stay 0, and with it the display saver and the lit seconds.
    if (!displayLit && parts.measurement != nullptr) {
        if (CMeasurement* engine = Engine(parts.measurement->GetItsIMeasurement())) {
            engine->SetDisplayBrightness(100);
            displayLit = true;
        }
    }
    if (setupLoaded || parts.setupData == nullptr) return;
    // Called before the lock is taken, so an override of LoadSavedSetup can't count on holding it.
    const bool loaded = LoadSavedSetup(parts);
    // The applied record is the setup model's state: written under its lock.
    auto lock = vt::params::LockSetup();
    const vt::params::ModuleDesc& setup = vt::params::SetupModule();
    // The copy stops at the smaller of both sizes: an image of 900 bytes for a record of 800 would
    // copy 800, one of 700 would leave the last 100 bytes as they were. Without a default image
    // the record stays as it is.
    if (!loaded && setup.defaultImage != nullptr)
        std::memcpy(parts.setupData, setup.defaultImage,
                    std::min<std::size_t>(setup.recordSize, CMainControlSysMgr::kSetupSize));
    // The edit comes last so that its values replace the loaded or default ones, and it runs with
    // the setup lock still held.
    if (setupEdit) setupEdit(parts.setupData);
    setupLoaded = true;
}

void DeviceParts::LinkSubsystemObjects(const MainControlPartSet& parts) {
    IStorageSysMgr* storage = parts.storage;
    // The clock saves its counters, and the options the setup of a language
    // change, through the configuration data.
    IConfigData* configData = storage != nullptr ? storage->GetItsIConfigData() : nullptr;
    if (parts.clock != nullptr) parts.clock->StoreItsIConfigData(configData);
    if (parts.options != nullptr) parts.options->StoreItsIConfigData(configData);
    if (parts.bootLoader != nullptr) {
        // The boot loader needs the IFileFunctions side of file system 0. The dynamic_cast crosses
        // over to that interface and gives null when the slot is empty or its object does not have
        // it, and the null is passed on.
        IFileSystem* internal = storage != nullptr ? storage->itsIFileSystem.Get(0) : nullptr;
        static_cast<CBootLoader*>(parts.bootLoader)->SetItsIFileSystem(dynamic_cast<IFileFunctions*>(internal));
    }
}

void DeviceParts::LoadIdentity(IOptions* options, const char16_t* unitName) {
    if (options != nullptr) static_cast<COptions*>(options)->LoadIdentity(unitName);
}

void DeviceParts::SetUnitName(IOptions* options, const char16_t* unitName) {
    if (options != nullptr) static_cast<COptions*>(options)->SetUnitName(unitName);
}

std::uint8_t DeviceParts::HardwareDigit(IOptions* options, std::uint8_t position) {
    return options != nullptr ? static_cast<COptions*>(options)->GetHardwareDigit(position) : 0;
}

std::uint16_t DeviceParts::ApplicationCode(IOptions* options) {
    return options != nullptr ? static_cast<COptions*>(options)->GetApplicationCode() : 0;
}

void DeviceParts::UpdateCardConfiguration(IOptions*) { vt::params::UpdateCardConfiguration(); }

void DeviceParts::CheckSlotMode(std::uint8_t* setup, std::uint16_t channel, std::uint16_t* mode) {
    if (setup == nullptr || mode == nullptr) return;
    // A view of the applied block; its changed bytes are not the model's.
    std::vector<std::uint8_t> changed(vt::params::SetupModule().changedSize);
    // The view works on the caller's block in place, which must therefore hold kSetupSize bytes.
    // std::byte may alias any object, so the cast needs no copy.
    const vt::params::ValueRecord record(
        vt::params::SetupModule(),
        std::span<std::byte>(reinterpret_cast<std::byte*>(setup), CMainControlSysMgr::kSetupSize), changed);
    // This flag is not handed on: a caller that wants to know whether the mode was changed has to
    // compare *mode with the value it passed in.
    bool corrected = false;
    vt::params::CheckSlotMode(record, channel, *mode, corrected);
}

// A supplied clock wins even when an own one was made earlier. A failed allocation returns null
// and leaves ownSpi null, so the next call tries again.
I_SPI* DeviceParts::RealTimeClock(I_SPI* supplied) {
    if (supplied != nullptr) return supplied;
    if (ownSpi == nullptr) {
        // Set to the PC's time right away, as the storage manager does with its
        // own; its tick starts in StartClock, once it has the clock to drive.
        ownSpi = TaggedNewObject<C_SPI>("DeviceParts::ownSpi", 1);
        if (ownSpi != nullptr) ownSpi->SetToPcTime();
        madeOwnSpi = ownSpi != nullptr;
    }
    return ownSpi;
}

bool DeviceParts::ReadRealTimeClock(I_SPI* spi, std::uint16_t date[3], std::uint16_t time[3]) {
    I_SPI* clock = RealTimeClock(spi);
    if (clock == nullptr) return false;
    clock->GetDateTime(date, time);
    return true;
}

void DeviceParts::StartClock(I_SPI* spi, IClock* clock) {
    I_SPI* source = RealTimeClock(spi);
    if (source == nullptr || clock == nullptr) return;
    // A repeated call with another IClock moves the link but does not start the tick again: after
    // StartClock(spi, a), StartClock(spi, b) ends at the startedSpi check below, with the running
    // source linked to b.
    if (source->GetItsIClock() != clock) source->LinkItsIClock(clock);
    // The tick (framework main thread) reads this link: it starts only now,
    // so the link is made before the first tick is even armed; once per clock.
    if (source == startedSpi) return;
    startedSpi = source;
    source->StartClock();
}

// The five end values go in before the five start values; exchanging the two groups would swap the
// beginning and the end of the period.
void DeviceParts::SetSummerTimeRules(IClock* clock, const TSummerTimeSettings& s) {
    if (clock == nullptr) return;
    static_cast<CClock*>(clock)->SetSummerTimeRules(&s.mode, &s.region, s.end[0], s.end[1], s.end[2], s.end[3],
                                                    s.end[4], s.start[0], s.start[1], s.start[2], s.start[3],
                                                    s.start[4]);
}

void DeviceParts::UpdateSummerTimeInstants(IClock* clock, double time) {
    if (clock != nullptr) static_cast<CClock*>(clock)->UpdateSummerTimeInstants(time);
}

void DeviceParts::StartKeyboard(IKeyboard* keyboard) {
    if (keyboard != nullptr) keyboard->Start();
}

void DeviceParts::SetKeyboardLed(IKeyboard* keyboard, std::uint8_t on) {
    if (keyboard != nullptr) static_cast<CKeyboard*>(keyboard)->SetLed(on);
}

void DeviceParts::ApplyUserSettings(IUserManagement* users, const TUserSettings& settings) {
    if (users != nullptr) users->ApplySettings(&settings);
}

void DeviceParts::RevalidateUsers(IUserManagement* users) {
    if (users != nullptr) users->RevalidateUsers();
}

void* DeviceParts::GetUserTable(IUserManagement* users) { return users != nullptr ? users->GetUserTable() : nullptr; }

// Without a configuration data (a build without storage) nothing is saved.
void DeviceParts::SaveSetup(IConfigData* configData, const std::uint8_t* setupData) {
    if (configData != nullptr) configData->SaveSetup(setupData, 0);
}

void DeviceParts::SaveCounters(IConfigData* configData, const std::uint8_t* counters) {
    if (configData != nullptr) configData->SaveCounters(counters);
}

// The clock and the file systems are handed over before LinkHardware, which also runs when there
// is no storage manager.
void DeviceParts::StartSupervisor(ISupervisor* supervisor, IClock* clock, IStorageSysMgr* storage) {
    if (supervisor == nullptr) return;
    auto* concrete = static_cast<CSupervisor*>(supervisor);
    concrete->SetItsIClock(clock);
    // Empty slots are skipped and the medium number is not passed on: with media 0 and 2 present,
    // the supervisor gets two file systems and no sign of the gap.
    for (std::size_t medium = 0; storage != nullptr && medium < 3; ++medium)
        if (IFileSystem* fileSystem = storage->itsIFileSystem.Get(medium)) concrete->AddFileSystem(fileSystem);
    concrete->LinkHardware();
}

void DeviceParts::HandOverToBootLoader(IBootLoader* bootLoader) {
    if (bootLoader != nullptr) static_cast<CBootLoader*>(bootLoader)->HandOver();
}

void DeviceParts::SetDisplayBrightness(IMeasurement* measurement, std::uint8_t percent) {
    if (CMeasurement* engine = Engine(measurement)) engine->SetDisplayBrightness(percent);
}

bool DeviceParts::AnyMeasurementFlag(IMeasurement* measurement) {
    CMeasurement* engine = Engine(measurement);
    if (engine == nullptr) return false;
    std::uint8_t analogFault = 0, spare = 0, limit = 0;
    engine->GetFlags(&analogFault, &spare, &limit);
    return analogFault != 0 || spare != 0 || limit != 0;
}

// A measurement object of another class and an input without a channel both read as inactive.
bool DeviceParts::DigitalInputActive(IMeasurement* measurement, std::uint8_t input) {
    CMeasurement* engine = Engine(measurement);
    const CDigitalCh* channel = engine != nullptr ? engine->GetDigitalChannel(input) : nullptr;
    return channel != nullptr && channel->GetState() != 0;
}

void DeviceParts::ReportCardFaults(const MainControlPartSet& parts) {
    if (parts.measurement == nullptr) return;
    if (CMeasurement* engine = Engine(parts.measurement->GetItsIMeasurement())) engine->ReportCardFaults();
}
