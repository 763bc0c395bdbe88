/*
 * Owns the firmware's main objects and drives them with a statechart through start, running, stop
 * and restart. Construction sets up the memory store, one persistent block and two logs; Init then
 * creates and links the clock, the keypad and the four subsystem managers. In the start states a
 * subsystem's ready event makes StartSubsystem begin the next step, and a stop request in Running
 * leads through Stopping and Restarting back to Running. The block behind pVar carries the start
 * counter, the start mode and the debug mode from one run to the next, so a format must be
 * followed by taking the block again.
 */
#include "firmware/core/CMainControlSysMgr.hpp"

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "firmware/core/CBootLog.hpp"
#include "firmware/core/CErrorLog.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/FormatFields.hpp"
#include "firmware/core/IBootLoader.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/ICommSysMgr.hpp"
#include "firmware/core/IFrontPanel.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/IGuiTextTable.hpp"
#include "firmware/core/IIOCards.hpp"
#include "firmware/core/IKeyboard.hpp"
#include "firmware/core/IMeasurementSysMgr.hpp"
#include "firmware/core/IOptions.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/core/ISupervisor.hpp"
#include "firmware/core/IUserManagement.hpp"
#include "firmware/core/I_HAL_SRAM_Mgr.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/OperatingCounters.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/core/Utility.hpp"
#include "firmware/core/detail/MainControlSetup.hpp"
#include "framework/RtMainThread.hpp"
#include "framework/RtTimeout.hpp"

namespace {

constexpr const char* kThreadName = "thrMainControlSysMgr";
constexpr std::int32_t kThreadPriority = 3;
constexpr std::uint32_t kThreadStack = 4096;

// GUI texts of the start reports.
constexpr std::uint16_t kTextFirmwareUpdate = 75;
constexpr std::uint16_t kTextSystemRestart = 107;
constexpr std::uint16_t kTextSetupFlashError = 108;
constexpr std::uint16_t kTextMemoryDeleted = 110;
constexpr std::uint16_t kTextDefragmented = 370;
constexpr std::uint16_t kTextClockNotSet = 372;
constexpr const char16_t* kDebugActive = u"Debug mode active!";
constexpr const char16_t* kDebugDisabled = u"Debug mode disabled.";

constexpr std::uint32_t kClassUpdate = 5;
constexpr std::uint32_t kClassStart = 6;
constexpr std::uint32_t kMessageClass = 3;
constexpr std::uint32_t kMessageSecondClass = 1;
constexpr std::uint32_t kMessageSeconds = 10;

// The kReset values arrive in evReset and end up in stopParam; the kStartMode values are their
// counterparts in the persistent block, which ReportStartMode reads after the restart.
constexpr std::uint32_t kResetMemoryDeleted = 1;
constexpr std::uint32_t kResetCompacted = 2;
constexpr std::uint32_t kStartModeMemoryDeleted = 3;
constexpr std::uint32_t kStartModeCompacted = 4;
constexpr std::uint32_t kArmingSeconds = 60;
// Indexed by saverMode 1 to 3, as idle seconds before the display goes dark. Entry 0 is a filler,
// because DisplaySaverTick returns early for mode 0.
constexpr std::uint32_t kSaverSeconds[4] = {0, 600, 1800, 3600};
constexpr std::uint32_t kFlagShutdown = 0x80000000u;
constexpr std::uint8_t kFormatCount = 15;
constexpr std::uint8_t kAutorepairFirst = 10;
constexpr std::uint32_t kMaxEventText = 40;
constexpr double kClockSetLimit = 2.0;  // a day count before 1900-01-01: never set

// One row of the autorepair report, by the start counter still raised at the
// end of the start.
struct AutorepairRow {
    // Compared for equality with pVar->startCounter, so at most one row applies to a start.
    std::uint8_t counter;
    std::uint16_t textId;
    // Tells apart the rows that share a GUI text, and counts towards the 40 characters of the
    // event text.
    const char16_t* suffix;
    const char16_t* code;
    // Makes ReportAutorepair write the current setup back before it posts the event.
    bool saveSetup;
    const char* bootText;
};

constexpr AutorepairRow kAutorepair[] = {
    {10, kTextMemoryDeleted, u" (1) ", nullptr, false, "Autorepair: rs_DataMemoryDeleted"},
    {11, kTextSetupFlashError, u" (1) ", u"F302", true, "Autorepair: rs_DeleteSetupFlash"},
    {12, kTextSetupFlashError, u" (2) ", u"F302", true, "Autorepair: rs_DeleteSetupSRAM"},
    {13, kTextMemoryDeleted, u" (2) ", nullptr, false, "Autorepair: rs_DeleteSRAMStorage"},
    {14, kTextMemoryDeleted, u" (3) ", nullptr, false, "Autorepair: rs_DeleteSRAMStorageSysMgr"},
    {15, kTextMemoryDeleted, u" (4) ", nullptr, false, "Autorepair: rs_DeleteSRAMMainSysMgr"},
};

// Falls back to an empty string rather than null, so callers can build a string from the result
// without a check when no text table is registered.
const char16_t* GuiText(std::uint8_t language, std::uint16_t id) {
    const IGuiTextTable* texts = GetGuiTextTable();
    return texts != nullptr ? texts->GetGuiText(language, id) : u"";
}

std::u16string Widen(const char* text) {
    std::u16string wide;
    // The cast keeps bytes from 0x80 up from being sign-extended where char is signed: 0xE9
    // becomes 0x00E9 and not 0xFFE9.
    for (; *text != 0; ++text) wide.push_back(static_cast<unsigned char>(*text));
    return wide;
}

// An object of the manager's own, through the tagged allocation.
template <class T, class... Args>
T* NewTagged(const char* tag, std::uint8_t flag, Args&&... args) {
    T* object = TaggedNewObject<T>(tag, flag, std::forward<Args>(args)...);
    // Turns a null result into an exception, so that a failure inside ConstructParts reaches the
    // constructor's catch block and callers can use the pointer unchecked.
    if (object == nullptr) throw std::bad_alloc();
    return object;
}

}  // namespace

CMainControlSysMgr::CMainControlSysMgr(std::uint8_t allocationFlag, IMainControlParts* partsToUse,
                                       std::unique_ptr<I_HAL_SRAM_Mgr> image, DelayFunction delayFunction)
    : RtReactive(nullptr),
      RtThread(kThreadName, kThreadPriority, kThreadStack),
      parts(partsToUse),
      delay(delayFunction != nullptr ? delayFunction : &DelayMs) {
    // The object is its own thread: the reactive part takes its events from the thread part of the
    // same object.
    SetThreadWrapper(this, true);
    InitStatechart();
    static IMainControlParts none;
    if (parts == nullptr) parts = &none;
    formatSettings = MainMenuFormatBlock();

    RegisterShutdownTarget(&CMainControlSysMgr::ShutdownTarget, this);
    SetShutdownPending();
    restartResult = 0;
    allocFlag = allocationFlag;
    try {
        ConstructParts(std::move(image));
    } catch (...) {
        // A failed construction leaves no registration behind that would point
        // at the object that never came to be.
        RegisterShutdownTarget(nullptr, nullptr);
        // When a constructor throws, the destructor of the same class does not run, so the
        // registrations and the objects made so far are undone here by hand. Deleting a log that
        // was not created yet is harmless, as its pointer is then null.
        RegisterFlagWord(nullptr);
        RegisterStartModeWord(nullptr);
        RegisterStartCounter(nullptr);
        delete cErrorLog;
        delete cBootLog;
        // The store goes after the logs, whose entries lie in its memory, and is unpublished
        // before it is deleted.
        if (cSRAMMgr != nullptr) {
            SetSRAMMgr(nullptr);
            delete cSRAMMgr;
        }
        ReleaseHeapBlock();
        throw;
    }
}

void CMainControlSysMgr::ConstructParts(std::unique_ptr<I_HAL_SRAM_Mgr> image) {
    // A given image is handed over to the store, which owns it from here on; without one the store
    // chooses its own.
    cSRAMMgr = image ? NewTagged<CSRAMMgr>("CMainControlSysMgr::cSRAMMgr", allocFlag, std::move(image))
                     : NewTagged<CSRAMMgr>("CMainControlSysMgr::cSRAMMgr", allocFlag);
    SetSRAMMgr(cSRAMMgr);

    TakeBlock();
    // The request lies in the block that Format discards. The second TakeBlock fetches a fresh,
    // zeroed block, so the request is answered once and does not return at the next start.
    if (pVar->formatRequest != 0) {
        cSRAMMgr->Format();
        TakeBlock();
        // Init passes this flag to each subsystem manager it creates, which tells them that the
        // memory was formatted at this start.
        sramCleared = 1;
    } else {
        sramCleared = 0;
    }

    RegisterStartCounter(&pVar->startCounter);
    // Counts starts that did not finish: it goes up here and SystemStarted sets it back to 0.
    // After nine unfinished starts the tenth construction makes it 10, the first value that counts
    // as autorepair.
    ++pVar->startCounter;
    if (pVar->startCounter >= kAutorepairFirst) OnRestartCount(pVar->startCounter);

    // Registered after OnRestartCount, which may format the memory and move pVar to another block;
    // an address taken earlier would point into the old one.
    RegisterFlagWord(&pVar->flagWord);
    RegisterStartModeWord(&pVar->startMode);

    // Both logs take their blocks from the store, so it must exist by now. The boot log comes
    // before the first BootLogWrite below.
    cBootLog = NewTagged<CBootLog>("CMainControlSysMgr::cBootLog", allocFlag, cSRAMMgr);
    cErrorLog = NewTagged<CErrorLog>("CMainControlSysMgr::cErrorLog", allocFlag, cSRAMMgr);

    CheckFirmwareId();
    BootLogWrite("cMainControlSysMgr created");
}

CMainControlSysMgr::~CMainControlSysMgr() {
    // Fired while the parts still exist; DeleteParts follows at the end.
    FireNotification();
    RegisterShutdownTarget(nullptr, nullptr);
    RegisterFlagWord(nullptr);
    // The block dies with the store: nothing may reach it afterwards.
    RegisterStartModeWord(nullptr);
    RegisterStartCounter(nullptr);
    DeleteParts();
}

// The block of step 4 of the construction: found, new (cleared) or, without
// room, a cleared heap block.
void CMainControlSysMgr::TakeBlock() {
    std::uint8_t* data = nullptr;
    // A result of 0 is a block found with its old contents, 1 a new one that still has to be
    // cleared; with another result the block comes from the heap. pVar changes on each call, so
    // addresses inside the former block must be registered again.
    const std::int32_t result = cSRAMMgr->AllocSRAMVar(kBlockKey, kBlockSize, &data);
    if (result == 0 || result == 1) {
        // A heap block from an earlier call is no longer needed once the store has room.
        ReleaseHeapBlock();
        pVar = reinterpret_cast<TVarMainControlSysMgr*>(data);
        if (result == 1) std::memset(data, 0, kBlockSize);
        return;
    }
    // Allocated before the old heap block is released, so a failed allocation throws with the old
    // block still in place. The contents of a heap block do not outlast the process.
    void* memory = TaggedNew(kBlockSize, "CMainControlSysMgr::pVar", allocFlag);
    if (memory == nullptr) throw std::bad_alloc();
    ReleaseHeapBlock();
    heapBlock = memory;
    pVar = new (memory) TVarMainControlSysMgr{};
}

// Frees raw memory without running a destructor, matching the raw allocation in TakeBlock. It may
// be called with no heap block, since deleting null does nothing.
void CMainControlSysMgr::ReleaseHeapBlock() {
    ::operator delete(heapBlock);
    heapBlock = nullptr;
}

// Adapts the member function to a plain function pointer with a context argument; the constructor
// registers it together with this.
void CMainControlSysMgr::ShutdownTarget(void* manager) { static_cast<CMainControlSysMgr*>(manager)->Shutdown(); }

ILog* CMainControlSysMgr::GetBootLog() { return cBootLog; }
ILog* CMainControlSysMgr::GetErrorLog() { return cErrorLog; }

void* CMainControlSysMgr::ForwardToUserManagement() { return parts->GetUserTable(cUserManagement); }

// Takes a snapshot of the pointers for one call into the parts provider. Members are null for
// objects that do not exist, and a set kept for later would not follow changes.
MainControlPartSet CMainControlSysMgr::Parts() {
    MainControlPartSet set;
    set.formatBlock = formatSettings;
    set.setupData = setupData;
    set.options = cOptions;
    set.clock = cClock;
    set.keyboard = cKeyboard;
    set.bootLoader = cBootLoader;
    set.userManagement = cUserManagement;
    set.graphic = cGraphicSysMgr;
    set.storage = cStorageSysMgr;
    set.comm = cCommSysMgr;
    set.measurement = cMeasurementSysMgr;
    return set;
}

void CMainControlSysMgr::CheckFirmwareId() {
    firmwareUpdated = 0;
    foreignFirmware = 0;
    updateRepeatedHour = 0;
    updateTime = 0.0;
    char* identity = pVar->identity;
    // Compares 7 characters of the stored identity. An empty one means a new block and raises no
    // flag; a different one with the same first kFamilyLength characters counts as an update,
    // anything else as foreign firmware. Both flags lead to the same update event in
    // SystemStarted.
    if (std::strncmp(identity, kIdentity, 7) != 0) {
        if (identity[0] != 0) {
            if (std::strncmp(identity, kIdentity, kFamilyLength) == 0)
                firmwareUpdated = 1;
            else
                foreignFirmware = 1;
        }
        // Zeroed first, so that a shorter string leaves no tail of the old one behind. Storing the
        // present identity also means that the change is reported for one start and not for the
        // following ones.
        std::memset(identity, 0, TVarMainControlSysMgr::kIdentitySize);
        std::memcpy(identity, kIdentity, std::strlen(kIdentity));
    }
    char* version = pVar->version;
    if (std::strncmp(version, kVersion, 14) != 0) {
        // A changed version is an update even when the identity is the same. The time of the
        // update is still unknown here, because the clock comes later; InitClock fills it in.
        if (version[0] != 0) firmwareUpdated = 1;
        std::memset(version, 0, TVarMainControlSysMgr::kVersionSize);
        std::memcpy(version, kVersion, std::strlen(kVersion));
    }
}

void CMainControlSysMgr::OnRestartCount(std::uint16_t startCounter) {
    if (startCounter != kFormatCount) return;  // 10 to 14 are the storage manager's
    // At a count of 15 the whole memory is formatted. This runs inside the constructor, before any
    // subsystem manager exists, which is why Shutdown has to cope with null managers.
    cSRAMMgr->Format();
    Shutdown();
    TakeBlock();
    // The counter now lives in the new block.
    RegisterStartCounter(&pVar->startCounter);
}

// ---- Init -------------------------------------------------------------------------------

void CMainControlSysMgr::Init(std::uint8_t wait) {
    // A zero leaves the waiting flag as it is; it does not clear it.
    if (wait != 0) waiting = 1;
    // The order matters: objects are created, then linked, then given the setup block, and only
    // after that is the setup validated and applied. Init runs again after RestartFromScratch; the
    // creation steps skip what exists, so the objects are kept and the linking and setup steps are
    // repeated.
    CreateBaseObjects();
    CreateSysMgrs();
    InitRelations();

    SetPVar(setupData);
    if (cStorageSysMgr != nullptr) cStorageSysMgr->SetPVar(setupData);
    if (cGraphicSysMgr != nullptr) cGraphicSysMgr->SetPVar(setupData);
    if (cCommSysMgr != nullptr) cCommSysMgr->SetPVar(setupData);
    if (cMeasurementSysMgr != nullptr) cMeasurementSysMgr->SetPVar(setupData);

    InitClock();
    parts->LoadIdentity(cOptions, UnitName(setupData).data());
    // Validation comes before ApplySetup, so that what is applied has been through the checks.
    // RestartSubsystems keeps the same order.
    ValidateSetup();
    ApplySetup();
    SetFormatGlobals();
    // Published last and with release order: a thread that reads the pointer with acquire order
    // also sees the linking and setup done above. DeleteParts takes it back first.
    startedComm.store(cCommSysMgr, std::memory_order_release);
}

void CMainControlSysMgr::CreateBaseObjects() {
    // The provider may return null for any part, so later users test the pointers. The null checks
    // here also make a second call harmless.
    if (cOptions == nullptr) cOptions = parts->NewOptions(formatSettings, allocFlag);
    if (cClock == nullptr) cClock = parts->NewClock(formatSettings, allocFlag);
    if (cKeyboard == nullptr) cKeyboard = parts->NewKeyboard(allocFlag);
    if (cBootLoader == nullptr) cBootLoader = parts->NewBootLoader(allocFlag);
    if (cUserManagement == nullptr) cUserManagement = parts->NewUserManagement(formatSettings, allocFlag);
}

void CMainControlSysMgr::CreateSysMgrs() {
    constexpr std::uint16_t kGraphicCycle = 1000;
    constexpr std::uint16_t kCycle = 500;
    constexpr std::uint16_t kSecond = 20;
    constexpr std::uint32_t kGraphicNumber = 3;
    // Gives a new manager its cycle settings and logs it. A provider that returned null gets
    // neither, so the boot log names only managers that exist.
    const auto settle = [](ISysMgr* manager, std::uint16_t cycle, const char* text) {
        if (manager == nullptr) return;
        manager->cyclePeriod = cycle;
        manager->secondSetting = kSecond;
        BootLogWrite(text);
    };
    if (cGraphicSysMgr == nullptr) {
        cGraphicSysMgr = parts->NewGraphicSysMgr(kGraphicNumber, sramCleared, allocFlag);
        settle(cGraphicSysMgr, kGraphicCycle, "cGraphicSysMgr created");
    }
    if (cStorageSysMgr == nullptr) {
        cStorageSysMgr = parts->NewStorageSysMgr(sramCleared, allocFlag);
        settle(cStorageSysMgr, kCycle, "cStorageSysMgr created");
    }
    if (cCommSysMgr == nullptr) {
        cCommSysMgr = parts->NewCommSysMgr(sramCleared, allocFlag);
        settle(cCommSysMgr, kCycle, "cCommSysMgr created");
    }
    if (cMeasurementSysMgr == nullptr) {
        cMeasurementSysMgr = parts->NewMeasurementSysMgr(sramCleared, allocFlag);
        settle(cMeasurementSysMgr, kCycle, "cMeasurementSysMgr created");
    }
}

void CMainControlSysMgr::InitRelations() {
    if (cKeyboard != nullptr) LinkItsIKeyboard(cKeyboard);
    if (cOptions != nullptr) LinkItsIOptions(cOptions);
    if (cClock != nullptr) LinkItsIClock(cClock);
    // The Store calls pass on whatever pointer there is, null included, while the Link calls
    // around them are made just for objects that exist.
    StoreItsISRAMMgr(cSRAMMgr);
    StoreItsIBootLoader(cBootLoader);
    StoreItsIUserManagement(cUserManagement);

    if (cGraphicSysMgr != nullptr) LinkItsIGraphicSysMgr(cGraphicSysMgr);
    if (cStorageSysMgr != nullptr) LinkItsIStorageSysMgr(cStorageSysMgr);
    if (cCommSysMgr != nullptr) LinkItsICommSysMgr(cCommSysMgr);
    if (cMeasurementSysMgr != nullptr) LinkItsIMeasurementSysMgr(cMeasurementSysMgr);

    // The managers are linked to each other only after all four have been created, since the links
    // run both ways, for instance between storage and measurement.
    if (cGraphicSysMgr != nullptr) {
        if (cUserManagement != nullptr) cGraphicSysMgr->LinkItsIUserManagement(cUserManagement);
        if (cStorageSysMgr != nullptr) cGraphicSysMgr->LinkItsIStorageSysMgr(cStorageSysMgr);
        if (cMeasurementSysMgr != nullptr) cGraphicSysMgr->LinkItsIMeasurementSysMgr(cMeasurementSysMgr);
    }
    if (cCommSysMgr != nullptr) {
        cCommSysMgr->StoreItsIMeasurementSysMgr(cMeasurementSysMgr);
        cCommSysMgr->StoreItsIGraphicSysMgr(cGraphicSysMgr);
        cCommSysMgr->StoreItsIStorageSysMgr(cStorageSysMgr);
        if (cUserManagement != nullptr) cCommSysMgr->LinkItsIUserManagement(cUserManagement);
    }
    if (cMeasurementSysMgr != nullptr && cStorageSysMgr != nullptr)
        cMeasurementSysMgr->LinkItsIStorageSysMgr(cStorageSysMgr);
    if (cStorageSysMgr != nullptr) {
        if (cMeasurementSysMgr != nullptr) cStorageSysMgr->LinkItsIMeasurementSysMgr(cMeasurementSysMgr);
        if (cGraphicSysMgr != nullptr) cStorageSysMgr->LinkItsIGraphicSysMgr(cGraphicSysMgr);
    }
    parts->LinkParts(Parts());
    // Comes after the cross links, so that each manager finds its neighbours set when its own
    // InitRelations runs.
    InitSubsystems();
}

void CMainControlSysMgr::InitSubsystems() {
    if (cGraphicSysMgr != nullptr) cGraphicSysMgr->InitRelations();
    if (cStorageSysMgr != nullptr) cStorageSysMgr->InitRelations();
    if (cCommSysMgr != nullptr) cCommSysMgr->InitRelations();
    if (cMeasurementSysMgr != nullptr) {
        cMeasurementSysMgr->InitRelations();
        // These objects belong to the measurement manager and are fetched after its InitRelations.
        // OnSecond and the display saver read them through this object's own relations and check
        // for null.
        StoreItsIMeasurement(cMeasurementSysMgr->GetItsIMeasurement());
        StoreItsIIOCards(cMeasurementSysMgr->GetItsIIOCards());
    }
    if (cStorageSysMgr != nullptr) StoreItsIConfigData(cStorageSysMgr->GetItsIConfigData());
    parts->LinkSubsystemObjects(Parts());
}

void CMainControlSysMgr::InitClock() {
    parts->WireBaseObjects(Parts());
    // Device setup precedes the clock, which is read and started through the SPI relation.
    InitDevices();
    if (cClock != nullptr) {
        std::uint16_t date[3] = {};
        std::uint16_t time[3] = {};
        // When the hardware clock cannot be read, the clock object keeps the time it has and is
        // started all the same.
        if (parts->ReadRealTimeClock(GetItsI_SPI(), date, time)) cClock->SetDateTimeNow(date, time, 1);
        parts->StartClock(GetItsI_SPI(), cClock);
        // Until a log has a clock, CLog::Write stamps its entries with 0.0, which reads back as
        // "----"; boot log lines written before this point therefore carry no time.
        cBootLog->StoreItsIClock(cClock);
        cErrorLog->StoreItsIClock(cClock);
    }
    if (cKeyboard != nullptr) parts->StartKeyboard(cKeyboard);
    // Completes what CheckFirmwareId found in the constructor. SystemStarted posts the event
    // later, but with this time.
    if ((firmwareUpdated != 0 || foreignFirmware != 0) && cClock != nullptr) {
        updateTime = cClock->GetNow();
        updateRepeatedHour = cClock->IsRepeatedHour();
    }
}

// ---- Chart ------------------------------------------------------------------------------

void CMainControlSysMgr::InitStatechart() {
    rootState = kNoState;
    activeLeaf = kNoState;
    stoppingLeaf = kNoState;
    runningLeaf = kNoState;
}

bool CMainControlSysMgr::StartBehaviour() {
    // The base class enters the default state first; the thread that dispatches events starts only
    // if that worked.
    if (!RtReactive::StartBehaviour()) return false;
    Start(true);
    return true;
}

void CMainControlSysMgr::EnterDefaultState() {
    Enter(kInitialising, kInitialising);
    // Initialising has no trigger of its own. The raised count makes the framework send a null
    // event, on which DispatchEvent runs Init; that branch must lower the count again.
    IncrementNullTransitions();
}

// Keeps the root state, the active leaf and the leaf of each composite in step. Simple states pass
// the same value twice; only Running and Stopping have a separate leaf, which is reset to kNoState
// when the composite is left.
void CMainControlSysMgr::Enter(State root, State leaf) {
    if (GetRootState() == kRunning && root != kRunning) runningLeaf = kNoState;
    if (GetRootState() == kStopping && root != kStopping) stoppingLeaf = kNoState;
    if (root == kRunning) runningLeaf = leaf;
    if (root == kStopping) stoppingLeaf = leaf;
    rootState = root;
    activeLeaf = leaf;
}

int CMainControlSysMgr::DispatchEvent(std::int16_t eventId) {
    // Matches one leaf and one trigger. An event that arrives in another state falls through the
    // chain and is reported as not taken, so the start steps cannot be skipped or run twice by a
    // stray ready event.
    const auto takes = [&](State state, std::int16_t trigger) {
        return GetActiveLeaf() == state && eventId == trigger;
    };
    // Tested before the state branches: outside Running a stop request is remembered instead of
    // lost, and counts as taken.
    if (GetRootState() != kRunning && KeepStopRequest(eventId)) return 1;
    // Each start step is begun before its waiting state is entered. The chain runs storage,
    // graphic, communication, storage again, measurement, and then waits for measurement to report
    // that it runs.
    if (takes(kInitialising, kRtNullEventId)) {
        DecrementNullTransitions();
        Init(0);
        StartSubsystem(0);
        Enter(kStartingStorage1, kStartingStorage1);
    } else if (takes(kStartingStorage1, evStorageReadyForInit2::kId)) {
        StartSubsystem(1);
        Enter(kStartingGraphic, kStartingGraphic);
    } else if (takes(kStartingGraphic, evGraphicReadyForStart::kId)) {
        StartSubsystem(2);
        Enter(kStartingComm, kStartingComm);
    } else if (takes(kStartingComm, evCommReadyForStart::kId)) {
        StartSubsystem(3);
        Enter(kStartingStorage2, kStartingStorage2);
    } else if (takes(kStartingStorage2, evStorageReadyForStart::kId)) {
        StartSubsystem(4);
        Enter(kStartingMeasurement, kStartingMeasurement);
    } else if (takes(kStartingMeasurement, evMeasurementReadyForStart::kId)) {
        StartSubsystem(5);
        Enter(kWaitingForMeasurement, kWaitingForMeasurement);
    } else if (takes(kWaitingForMeasurement, evMeasurementRunning::kId)) {
        NotifyMeasurementRunning();
        SendSystemStarted();
        SystemStarted();
        // Last, because it may begin a stop at once if a request was kept during the start; the
        // start report above is then already done.
        ResumeRunning();
    } else if (GetRootState() == kRunning) {
        return TakeRunningEvent(eventId) ? 1 : 0;
    } else if (GetRootState() == kStopping) {
        return TakeStoppingEvent(eventId) ? 1 : 0;
    } else if (takes(kRestarting, evMeasurementRunning::kId)) {
        // Cancelled here so that the limit cannot fire once the restart has succeeded.
        RtThread::CancelTimeout(kRestartTimeoutId, this);
        NotifyMeasurementRunning();
        ResumeAfterRestart();
        ResumeRunning();
    } else if (GetActiveLeaf() == kRestarting && IsOwnTimeout(eventId, kRestartTimeoutId)) {
        // Measurement did not report in time. The failure is recorded first, because the null
        // event that follows makes CheckRestartResult read it.
        restartResult = -1;
        EnterCheckingRestart();
    } else if (takes(kCheckingRestart, kRtNullEventId)) {
        DecrementNullTransitions();
        if (CheckRestartResult()) {
            ResumeRunning();
        } else {
            RestartFromScratch();
        }
    } else {
        return 0;
    }
    return 1;
}

// The leaf Idle first, then the composite Running.
bool CMainControlSysMgr::TakeRunningEvent(std::int16_t eventId) {
    const RtEvent* event = GetCurrentEvent();
    if (GetActiveLeaf() == kIdle && eventId == evSecondHasChanged::kId) {
        // The cast guards against an event that carries the id but not the type; the tick still
        // counts as taken.
        if (const auto* tick = dynamic_cast<const evSecondHasChanged*>(event)) OnSecond(tick->dayCount);
        return true;
    }
    switch (eventId) {
        case evUsersChanged::kId:
            NotifyUsersChanged();
            EnterRunning();
            return true;
        case evShutDown::kId:
            // Shutdown does not leave Running: the chart enters Idle again and goes on taking
            // events.
            Shutdown();
            EnterRunning();
            return true;
        case evReset::kId: {
            const auto* reset = dynamic_cast<const evReset*>(event);
            // An event without a readable kind is treated as kind 0, a plain restart without
            // deleted memory or compaction.
            StopFor(kStopReset, reset != nullptr ? reset->kind : 0, 0);
            return true;
        }
        case evSetupChanged::kId:
            StopFor(kStopSetupChanged, 0, 0);
            return true;
        case evSupervisor::kId: {
            const auto* request = dynamic_cast<const evSupervisor*>(event);
            StopFor(kStopDebugMode, 0, request != nullptr ? request->debugMode : 0);
            return true;
        }
        default:
            return false;
    }
}

void CMainControlSysMgr::StopFor(std::uint32_t kind, std::uint32_t parameter, std::uint16_t debugMode) {
    // The stop events go out before the state changes. The reports they cause are taken by
    // WaitingForStopped, which EnterStopping sets up together with its time limit.
    StopSubsystems(kind, &parameter, debugMode);
    EnterStopping();
}

// Requests of one sort merge into one. For debug mode the latest request counts; a kept reset of
// kind 1 or 2 is not replaced by a later one. If kind 2 is kept and kind 0 follows, kind 2 stays;
// in the reverse order it replaces the 0.
bool CMainControlSysMgr::KeepStopRequest(std::int16_t eventId) {
    const RtEvent* event = GetCurrentEvent();
    switch (eventId) {
        case evSetupChanged::kId:
            keptStops.setupChanged = true;
            return true;
        case evReset::kId: {
            const auto* reset = dynamic_cast<const evReset*>(event);
            const std::uint32_t kind = reset != nullptr ? reset->kind : 0;
            const bool kept = keptStops.reset &&
                              (keptStops.resetKind == kResetMemoryDeleted || keptStops.resetKind == kResetCompacted);
            if (!kept) keptStops.resetKind = kind;
            keptStops.reset = true;
            return true;
        }
        case evSupervisor::kId: {
            const auto* request = dynamic_cast<const evSupervisor*>(event);
            keptStops.debugMode = true;
            keptStops.debugModeRequest = request != nullptr ? request->debugMode : 0;
            return true;
        }
        default:
            return false;
    }
}

void CMainControlSysMgr::ResumeRunning() {
    // Running is entered first, then at most one kept request is served: setup change before reset
    // before debug mode. The others stay kept and are served when the stop and restart cycle comes
    // back here, so three requests take three cycles.
    EnterRunning();
    ++runCount;
    if (keptStops.setupChanged) {
        keptStops.setupChanged = false;
        StopFor(kStopSetupChanged, 0, 0);
    } else if (keptStops.reset) {
        keptStops.reset = false;
        // The exchange reads the kind and clears it in one step, so nothing of this request
        // remains for the next one.
        StopFor(kStopReset, std::exchange(keptStops.resetKind, 0), 0);
    } else if (keptStops.debugMode) {
        keptStops.debugMode = false;
        StopFor(kStopDebugMode, 0, keptStops.debugModeRequest);
    }
}

// The leaf WaitingForStopped first, then the composite Stopping.
bool CMainControlSysMgr::TakeStoppingEvent(std::int16_t eventId) {
    if (GetActiveLeaf() == kWaitingForStopped) {
        std::uint16_t bit = 0;
        switch (eventId) {
            case evGraphicStopped::kId:
                bit = kStoppedGraphic;
                break;
            case evCommStopped::kId:
                bit = kStoppedComm;
                break;
            case evMeasurementStopped::kId:
                bit = kStoppedMeasurement;
                break;
            case evStorageStopped::kId:
                bit = kStoppedStorage;
                break;
            default:
                break;
        }
        // Each report restarts the time limit, so the limit bounds the gap between two reports and
        // not the whole stop.
        if (bit != 0) {
            // The limit counts from the last report.
            RtThread::CancelTimeout(kStopTimeoutId, this);
            RtThread::ScheduleTimeout(kStopRestartLimitMs, kStopTimeoutId, this);
            MarkStopped(bit);
            return true;
        }
        if (eventId == evSecondHasChanged::kId) {
            // The tick is served here as well, so the operating counters and the day change go on
            // while the subsystems stop.
            if (const auto* tick = dynamic_cast<const evSecondHasChanged*>(GetCurrentEvent())) OnSecond(tick->dayCount);
            return true;
        }
        if (IsOwnTimeout(eventId, kStopTimeoutId)) {
            restartResult = -1;
            EnterCheckingRestart();
            return true;
        }
    }
    if (eventId == evAllStopped::kId) {
        // The stop is complete, so its limit ends and a new one with a different id starts for the
        // restart.
        RtThread::CancelTimeout(kStopTimeoutId, this);
        RestartSubsystems();
        Enter(kRestarting, kRestarting);
        RtThread::ScheduleTimeout(kStopRestartLimitMs, kRestartTimeoutId, this);
        return true;
    }
    return false;
}

bool CMainControlSysMgr::IsOwnTimeout(std::int16_t eventId, std::uint16_t timeoutId) const {
    // Timeouts share one event id, so the timeout's own id decides. This keeps a late stop timeout
    // from being taken for a restart timeout.
    if (eventId != kRtTimeoutEventId) return false;
    const auto* timeout = dynamic_cast<const RtTimeout*>(GetCurrentEvent());
    return timeout != nullptr && timeout->GetTimeoutId() == timeoutId;
}

void CMainControlSysMgr::EnterRunning() { Enter(kRunning, kIdle); }

void CMainControlSysMgr::EnterStopping() {
    Enter(kStopping, kWaitingForStopped);
    RtThread::ScheduleTimeout(kStopRestartLimitMs, kStopTimeoutId, this);
}

void CMainControlSysMgr::EnterCheckingRestart() {
    // Entered from either time limit, so both are cancelled without asking which one fired. The
    // raised null count then triggers the check.
    RtThread::CancelTimeout(kStopTimeoutId, this);
    RtThread::CancelTimeout(kRestartTimeoutId, this);
    Enter(kCheckingRestart, kCheckingRestart);
    IncrementNullTransitions();
}

void CMainControlSysMgr::RestartFromScratch() {
    // Goes back to Initialising on the same objects. The null event runs Init again, which keeps
    // what already exists.
    Shutdown();
    // The reboot that the simulated boot loader does not perform: recording
    // resumes with the new start.
    std::atomic_ref(pVar->flagWord).store(0);
    Enter(kInitialising, kInitialising);
    IncrementNullTransitions();
}

// Creates an event and hands it to the target. Ownership passes with a successful
// GenerateDefaultEvent; if the target refuses it, the event is deleted here. A null target is
// skipped before anything is allocated, so callers need not check their managers.
template <class Event, class Target, class... Args>
void CMainControlSysMgr::Send(Target* target, Args... args) {
    if (target == nullptr) return;
    auto* event = new Event(args...);
    if (!static_cast<RtReactive*>(target)->GenerateDefaultEvent(event)) delete event;
}

void CMainControlSysMgr::StartSubsystem(std::uint16_t step) {
    // Steps 0 to 5 are the actions of the start states. Each one logs, starts or prompts a
    // subsystem, and returns; the matching ready event moves the chart on.
    switch (step) {
        case 0:
            BootLogWrite("Starting cStorageSysMgr (Step 1)");
            if (cStorageSysMgr != nullptr) cStorageSysMgr->StartBehaviour();
            break;
        case 1:
            BootLogWrite("Starting cGraphicSysMgr");
            if (cGraphicSysMgr != nullptr) cGraphicSysMgr->StartBehaviour();
            break;
        case 2:
            BootLogWrite("Starting cCommSysMgr");
            if (cCommSysMgr != nullptr) cCommSysMgr->StartBehaviour();
            Send<evGraphicStart>(cGraphicSysMgr);
            Send<evGraphicStartUpNextStep>(cGraphicSysMgr);
            break;
        case 3:
            BootLogWrite("Starting cStorageSysMgr (Step 2)");
            // The progress dialog is handed over before storage gets its second step.
            parts->HandOverProgressDialog(cGraphicSysMgr, cStorageSysMgr);
            Send<evStorageInit2>(cStorageSysMgr);
            Send<evGraphicStartUpNextStep>(cGraphicSysMgr);
            break;
        case 4:
            // Reported before the word is cleared. Clearing it makes the next start fall into the
            // default case unless something stores a new mode in the meantime.
            ReportStartMode();
            pVar->startMode = 0;
            BootLogWrite("Starting cMeasurementSysMgr");
            Send<evStartMediaRecognition>(cStorageSysMgr);
            if (cMeasurementSysMgr != nullptr) cMeasurementSysMgr->StartBehaviour();
            Send<evGraphicStartUpNextStep>(cGraphicSysMgr);
            delay(kStartStepDelayMs);
            break;
        case 5:
            StartWaiting();
            break;
        default:
            break;
    }
}

void CMainControlSysMgr::StartWaiting() {
    // Set before the start events go out; Shutdown clears it through ClearWaiting.
    waiting = 1;
    Send<evStorageStart>(cStorageSysMgr);
    Send<evMeasurementStart>(cMeasurementSysMgr);
    Send<evCommStart>(cCommSysMgr);
    BootLogWrite("Waiting for cMeasurement");
}

void CMainControlSysMgr::ClearWaiting() { waiting = 0; }

void CMainControlSysMgr::NotifyMeasurementRunning() {
    // The deleted-memory reset ends here, when measurement runs again. RestartSubsystems has used
    // the value by then, and later code must not find it.
    if (stopParam == 1) stopParam = 0;
    Send<evMeasurementRunning>(cCommSysMgr);
}

void CMainControlSysMgr::SendSystemStarted() { Send<evSystemStarted>(cGraphicSysMgr); }

std::uint8_t CMainControlSysMgr::DisplayLanguage() const {
    constexpr std::uint8_t kEnglish = 2;
    // The first byte of the format block is the display language, the second, read below, the
    // language of event texts; without a block both fall back to 2.
    return formatSettings != nullptr ? vt::format::Load(formatSettings[0]) : kEnglish;
}

std::uint8_t CMainControlSysMgr::EventLanguage() const {
    constexpr std::uint8_t kEnglish = 2;
    return formatSettings != nullptr ? vt::format::Load(formatSettings[1]) : kEnglish;
}

void CMainControlSysMgr::PostEventText(std::uint16_t textId, const char16_t* suffix, std::uint32_t eventClass,
                                       const char16_t* code) {
    std::u16string text = GuiText(EventLanguage(), textId);
    if (suffix != nullptr) text += suffix;
    // Cut after the suffix is added, so a long text loses its end, suffix included. With 38
    // characters and the suffix " (1) " the sum is 43 and the last three go.
    if (text.size() > kMaxEventText) text.resize(kMaxEventText);
    PostEvent(0.0, 0, eventClass, text.c_str(), nullptr, nullptr, 0, code, 0);
}

void CMainControlSysMgr::ReportStartMode() {
    switch (pVar->startMode) {
        // Mode 1 calls PowerOn(1) and posts no restart text; modes 2 and 3 and the default call
        // PowerOn(0) and do.
        case 1:
            if (cClock != nullptr) cClock->PowerOn(1);
            break;
        case 2:
            if (cClock != nullptr) cClock->PowerOn(0);
            PostEventText(kTextSystemRestart, nullptr, kClassStart);
            break;
        case 3:
            if (cClock != nullptr) cClock->PowerOn(0);
            // Two events: the deletion first, then the restart it caused.
            PostEventText(kTextMemoryDeleted, nullptr, kClassStart);
            PostEventText(kTextSystemRestart, nullptr, kClassStart);
            break;
        case 4: {
            // The compaction restart shows a message on the display and posts an event. The
            // message uses the display language, the event the event language.
            const double now = cClock != nullptr ? cClock->GetNow() : 0.0;
            PostDisplayMessage(now, kMessageClass, kMessageSecondClass, kMessageSeconds,
                               GuiText(DisplayLanguage(), kTextDefragmented), -1, 0, nullptr);
            PostEventText(kTextDefragmented, nullptr, kClassStart);
            break;
        }
        default:  // 0 and any value that no writer stores
            if (cClock != nullptr) cClock->PowerOn(0);
            PostEventText(kTextSystemRestart, nullptr, kClassStart);
            break;
    }
}

void CMainControlSysMgr::SystemStarted() {
    if (firmwareUpdated != 0 || foreignFirmware != 0) {
        std::u16string text = GuiText(EventLanguage(), kTextFirmwareUpdate);
        // Appends identity and version, each after a space, to the localised text; the cut to 40
        // characters below then applies to the whole.
        for (const char* part : {kIdentity, kVersion}) {
            text.push_back(u' ');
            text.append(Widen(part));
        }
        if (text.size() > kMaxEventText) text.resize(kMaxEventText);
        // Uses the time that InitClock noted, not the present one, so the event carries the moment
        // the new firmware first had a clock.
        PostEvent(updateTime, updateRepeatedHour, kClassUpdate, text.c_str(), nullptr, nullptr, 0, nullptr, 0);
    }
    // Must run before startCounter is cleared below, since the counter selects the row.
    ReportAutorepair();
    SetDebugMode();
    cSRAMMgr->SetHeaderValid(1);
    // The compaction is asked for through the ordinary reset event. Kind 2 then takes the way
    // through StopSubsystems, which stores start mode 4 and requests the restart.
    if (cSRAMMgr->IsCompactionPending()) Send<evReset>(this, kResetCompacted);
    if (cClock != nullptr && cClock->GetNow() < kClockSetLimit) {
        PostDisplayMessage(cClock->GetNow(), kMessageClass, kMessageSecondClass, kMessageSeconds,
                           GuiText(DisplayLanguage(), kTextClockNotSet), -1, 0, nullptr);
    }
    parts->ReportCardFaults(Parts());
    // Reaching this line makes the start a finished one. A start that dies earlier leaves its
    // count standing, and the next construction adds to it.
    pVar->startCounter = 0;
    BootLogWrite("System started");
}

void CMainControlSysMgr::ReportAutorepair() {
    for (const AutorepairRow& row : kAutorepair) {
        if (row.counter != pVar->startCounter) continue;
        // Rows 11 and 12 write the setup now in use back to the configuration before their event
        // is posted.
        if (row.saveSetup) parts->SaveSetup(GetItsIConfigData(), setupData);
        PostEventText(row.textId, row.suffix, kClassUpdate, row.code);
        BootLogWrite(row.bootText);
    }
}

// ---- Running, stop and restart ----------------------------------------------------------

void CMainControlSysMgr::StopSubsystems(std::uint32_t kind, const std::uint32_t* parameter, std::uint16_t debugMode) {
    stopKind = kind;
    stopParam = parameter != nullptr ? *parameter : 0;
    debugModeRequest = debugMode;
    // Cleared before the stop events go out. Done later, it could wipe a report that a fast
    // subsystem had already made.
    stoppedMask = 0;
    Send<evCommStop>(cCommSysMgr);
    Send<evGraphicStop>(cGraphicSysMgr);
    Send<evMeasurementStop>(cMeasurementSysMgr);
    Send<evStorageStop>(cStorageSysMgr);
    // The parameter alone decides here, which works because StopFor passes 0 for setup and debug
    // mode changes, so just a reset can reach these branches. The start mode is stored before
    // Shutdown hands over to the boot loader.
    if (stopParam == kResetMemoryDeleted) {
        pVar->startMode = kStartModeMemoryDeleted;
        Shutdown();
    } else if (stopParam == kResetCompacted) {
        pVar->startMode = kStartModeCompacted;
        Shutdown();
        // The shell ends the simulation from its own thread.
        if (IFrontPanel* panel = GetFrontPanel()) panel->RequestRestart();
    }
}

void CMainControlSysMgr::MarkStopped(std::uint16_t bit) {
    // The atomic OR returns the mask as it was before, so when reports come from several threads
    // just the one that adds the last missing bit sends evAllStopped.
    const std::uint16_t before = stoppedMask.fetch_or(bit);
    // A report that arrives again after the mask is full sends nothing more.
    if (before != kAllStopped && (before | bit) == kAllStopped) Send<evAllStopped>(this);
}

void CMainControlSysMgr::RestartSubsystems() {
    // Does the work that belongs to the reason for the stop; the common part below then applies
    // the setup again for any reason.
    switch (stopKind) {
        case kStopSetupChanged:
            parts->SetUnitName(cOptions, UnitName(setupData).data());
            parts->MarkSetupChanged(cGraphicSysMgr);
            break;
        case kStopReset:
            parts->LoadIdentity(cOptions, UnitName(setupData).data());
            break;
        case kStopDebugMode:
            // The debug mode is stored in the persistent block first, because SetDebugMode reads
            // it from there; it also survives a restart this way.
            pVar->debugMode = debugModeRequest;
            SetDebugMode();
            break;
        default:
            break;
    }
    // After the internal memory was deleted the shutdown stood for a reboot
    // that the simulated boot loader does not perform: recording resumes, and
    // this restart reports and consumes the start mode as that reboot's start
    // would, so the next orderly close is reported as a power-off again.
    if (stopParam == kResetMemoryDeleted) {
        std::atomic_ref(pVar->flagWord).store(0);
        if (pVar->startMode == kStartModeMemoryDeleted) {
            ReportStartMode();
            pVar->startMode = 0;
        }
    }
    // Same order as in Init: devices, validation, application, formats. The restart events go out
    // last, so the subsystems start on the new settings.
    InitDevices();
    ValidateSetup();
    ApplySetup();
    SetFormatGlobals();
    Send<evCommRestart>(cCommSysMgr);
    Send<evStorageRestart>(cStorageSysMgr);
    Send<evMeasurementRestart>(cMeasurementSysMgr);
}

void CMainControlSysMgr::ResumeAfterRestart() {
    // The graphic manager is left out of RestartSubsystems and restarted here, after measurement
    // runs and the display has been lit.
    WakeDisplay();
    Send<evGraphicRestart>(cGraphicSysMgr);
}

void CMainControlSysMgr::NotifyUsersChanged() {
    // The user data is checked again before the graphic manager is told to look at it.
    parts->RevalidateUsers(cUserManagement);
    Send<evUsersChanged>(cGraphicSysMgr);
}

// ---- Second tick, display saver, debug mode ---------------------------------------------

void CMainControlSysMgr::OnSecond(double time) {
    constexpr std::size_t kOperatingSeconds = 0;  // words of the clock's counters
    constexpr std::size_t kLitSeconds = 1;
    std::uint8_t* counters = cClock != nullptr ? cClock->GetCounters() : nullptr;
    // The setup's counter resets clear these words from other threads.
    const auto addOne = [counters](std::size_t word) { vt::core::AddSecond(counters, word); };
    std::uint16_t hour = 0, minute = 0, second = 0, ms = 0;
    // The time counts days, and its fraction gives the time of day: 45000.75 is 18:00:00, which
    // the saver receives below as 18 * 3600 = 64800 seconds.
    DecodeTimeDays(time, hour, minute, second, ms);

    addOne(kOperatingSeconds);
    // The I/O cards' answer replaces the remembered state, so a display switched by other means is
    // noticed within a second.
    if (IIOCards* cards = GetItsIIOCards()) displayOn = cards->IsDisplayOn();
    // Idle time counts lit seconds only. A dark display holds it at 0, so after lighting up the
    // saver's delay starts afresh.
    if (displayOn == 0) {
        idleSeconds = 0;
    } else {
        addOne(kLitSeconds);
        ++idleSeconds;
    }
    parts->GraphicOnSecond(cGraphicSysMgr);
    DisplaySaverTick(static_cast<std::uint32_t>(hour) * 3600u + minute * 60u + second);

    // A new day (also the first tick after a restart on another day).
    if (!std::isfinite(time) || time < 0.0 || time >= 4294967296.0) return;
    const auto day = static_cast<std::uint32_t>(time);
    // The day number is persistent, so a restart on the same day does not save again, while a
    // freshly cleared block holds 0 and takes the first tick of any later day as a new one. A
    // clock set back also counts as a change.
    if (day != pVar->dayNumber) {
        if (IConfigData* configData = GetItsIConfigData(); configData != nullptr && counters != nullptr)
            parts->SaveCounters(configData, counters);
        parts->UpdateSummerTimeInstants(cClock, time);
        pVar->dayNumber = day;
    }
}

void CMainControlSysMgr::SetDisplay(std::uint8_t lit) {
    parts->SetDisplayBrightness(GetItsIMeasurement(), lit != 0 ? 100 : 0);
    // The lamp is the display's opposite: it lights while the display is dark, to show that the
    // unit is on.
    parts->SetKeyboardLed(cKeyboard, lit != 0 ? 0 : 1);
    displayOn = lit;
}

void CMainControlSysMgr::DisplaySaverTick(std::uint32_t now) {
    IMeasurement* measurement = GetItsIMeasurement();
    if (measurement == nullptr || saverMode == 0) return;
    // Measurement flags count as activity just when wakeOnAlarm is set; the graphic manager's flag
    // counts in any case.
    const bool activity =
        (wakeOnAlarm != 0 && parts->AnyMeasurementFlag(measurement)) || parts->GraphicActivityFlag(cGraphicSysMgr) != 0;
    if (activity) {
        saverArmed = 1;
        idleSeconds = 0;
        if (displayOn == 0) SetDisplay(1);
    } else if (idleSeconds > kArmingSeconds) {
        saverArmed = 0;
    }
    if (saverArmed != 0) return;
    switch (saverMode) {
        case 1:
        case 2:
        case 3:
            // Strictly greater: mode 1 switches off at 601 idle seconds, not at 600.
            if (idleSeconds > kSaverSeconds[saverMode] && displayOn != 0) SetDisplay(0);
            break;
        case 4: {
            // The window runs from the on time up to, but not including, the off time, and may
            // cross midnight. With on 72000 (20:00) and off 21600 (06:00), 79200 and 3600 lie
            // inside and 43200 outside. With equal times the window is empty and the display stays
            // dark.
            const bool inWindow = lcdOffSeconds < lcdOnSeconds ? (now >= lcdOnSeconds || now < lcdOffSeconds)
                                                               : (now >= lcdOnSeconds && now < lcdOffSeconds);
            if (displayOn == 0 && inWindow) {
                SetDisplay(1);
            } else if (displayOn != 0 && !inWindow) {
                SetDisplay(0);
            }
            break;
        }
        case 5: {
            // The input works as an off switch: active darkens the display, inactive lights it.
            // Just a change causes a call.
            const bool active = parts->DigitalInputActive(measurement, saverInput);
            if (displayOn == 0 && !active) {
                SetDisplay(1);
            } else if (displayOn != 0 && active) {
                SetDisplay(0);
            }
            break;
        }
        default:
            break;
    }
}

void CMainControlSysMgr::WakeDisplay() {
    if (displayOn != 0) return;
    // Treated like activity, so the display stays lit for at least the 60 idle seconds before the
    // saver may act.
    saverArmed = 1;
    idleSeconds = 0;
    // displayOn is set only when the brightness could be passed on; without a measurement object
    // it stays 0 and a later call tries again.
    if (IMeasurement* measurement = GetItsIMeasurement()) {
        parts->SetDisplayBrightness(measurement, 100);
        displayOn = 1;
    }
    parts->SetKeyboardLed(cKeyboard, 0);
}

CMainControlSysMgr::SaverState CMainControlSysMgr::GetSaverState() const {
    return SaverState{saverMode,    saverInput,    idleSeconds, saverArmed,
                      lcdOnSeconds, lcdOffSeconds, wakeOnAlarm, displayOn};
}

// The supervisor exists exactly while the persistent debug mode is on.
void CMainControlSysMgr::SetDebugMode() {
    const auto message = [this](const char16_t* text) {
        const double now = cClock != nullptr ? cClock->GetNow() : 0.0;
        PostDisplayMessage(now, kMessageClass, kMessageSecondClass, kMessageSeconds, text, -1, 0, nullptr);
    };
    if (pVar->debugMode == 0) {
        // Unpublished before the deletion is arranged, so that others stop finding the supervisor
        // first.
        PublishSupervisor(nullptr);
        if (cSupervisor == nullptr) return;
        // The supervisor belongs to the framework main thread: it is deleted
        // there, between two of its events, never under its running dispatch.
        ISupervisor* supervisor = std::exchange(cSupervisor, nullptr);
        RtMainThread::Instance(true)->RunJob([supervisor] { delete supervisor; });
        parts->UpdateDebugMode(cGraphicSysMgr);
        message(kDebugDisabled);
    } else if (pVar->debugMode == 1 && cSupervisor == nullptr) {
        cSupervisor = parts->NewSupervisor();
        if (cSupervisor == nullptr) return;
        PublishSupervisor(cSupervisor);
        parts->StartSupervisor(cSupervisor, cClock, cStorageSysMgr);
        parts->UpdateDebugMode(cGraphicSysMgr);
        message(kDebugActive);
    }
}

// ---- Shutdown and destruction -----------------------------------------------------------

bool CMainControlSysMgr::CheckRestartResult() {
    // A result of -1 comes from an expired stop or restart limit; returning false sends the chart
    // to RestartFromScratch.
    if (restartResult == -1) {
        ErrorLogWrite("Restart error");
        return false;
    }
    restartResult = 0;
    return true;
}

void CMainControlSysMgr::Shutdown() {
    // Stops the managers but deletes nothing, so the same objects can be started again.
    // Measurement goes first and gets time to finish before storage, communication and graphic
    // follow; the flag is raised after them, and the boot loader comes last.
    ClearWaiting();
    if (cMeasurementSysMgr != nullptr) cMeasurementSysMgr->Shutdown();
    delay(kShutdownDelayMs);
    if (cStorageSysMgr != nullptr) cStorageSysMgr->Shutdown();
    if (cCommSysMgr != nullptr) cCommSysMgr->Shutdown();
    if (cGraphicSysMgr != nullptr) cGraphicSysMgr->Shutdown();
    const std::uint32_t mask = kFlagShutdown;
    OrFlagWord(&mask);
    if (cBootLoader != nullptr) parts->HandOverToBootLoader(cBootLoader);
}

void CMainControlSysMgr::DeleteParts() {
    // Withdrawn before anything is deleted, so that a thread asking for the communication manager
    // gets null and not a dying object.
    startedComm.store(nullptr, std::memory_order_release);
    SetPVar(nullptr);
    // Takes the pointer by reference and clears it after the delete, so later steps and null
    // checks see that the part is gone.
    const auto drop = [](auto*& part) {
        delete part;
        part = nullptr;
    };
    drop(cCommSysMgr);
    drop(cMeasurementSysMgr);
    drop(cStorageSysMgr);
    drop(cGraphicSysMgr);
    parts->ReleaseDevices();
    // The logs must go before the store, because their blocks lie in its memory.
    drop(cBootLog);
    drop(cErrorLog);
    drop(cOptions);
    drop(cClock);
    drop(cKeyboard);
    drop(cBootLoader);
    PublishSupervisor(nullptr);
    drop(cSupervisor);
    drop(cSRAMMgr);  // writes the memory image back
    drop(cUserManagement);
    SetSRAMMgr(nullptr);
    // The block went with the store or is the heap block freed next, so the pointer is cleared
    // first.
    pVar = nullptr;
    ReleaseHeapBlock();
}
