/*
 * Builds the storage subsystem, links it to its neighbours and runs it through a small state
 * chart. The constructor creates the memory, the configuration data and the estimate in dependency
 * order; InitRelations then links the other managers, and Setup loads the persistent data. Events
 * drive the rest: evStorageInit2 builds the configuration image and reports ready, evStorageStart
 * enters the running state, and a stop followed by a restart rebuilds the image from the current
 * setup. The setup lock is held while the image is filled and released before the memory is
 * called. Events go out through SendTo, which settles who owns them.
 */
#include "firmware/storage/CStorageSysMgr.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "firmware/core/COptions.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/IDeleteMemory.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/IMeasurementSysMgr.hpp"
#include "firmware/core/IOptions.hpp"
#include "firmware/core/IProgressDlg.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/TUserTable.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/hal-pc/C_SPI.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/ValueRecord.hpp"
#include "firmware/storage/CConfigData.hpp"
#include "firmware/storage/CFileSystem.hpp"
#include "firmware/storage/CStorageCalculator.hpp"
#include "firmware/storage/SetupRecordValues.hpp"
#include "firmware/storage/StorageConfigImageFill.hpp"
#include "firmware/storage/UserManagementSource.hpp"

namespace vt::storage {

std::atomic<CMemory*> GlobalMemory{nullptr};

namespace {

// The manager's own event: a start after the first one, taken on the
// manager's thread. It is never sent to another object.
class evRepeatedStorageStart final : public RtEvent {
public:
    // DispatchEvent tests this id before it looks at the state, so it must differ from the id of
    // every other event this manager takes.
    static constexpr std::int16_t kId = 23700;
    evRepeatedStorageStart() { SetId(kId); }
    bool IsTypeOf(std::int16_t id) const override { return id == kId; }
};

// Start counter values, matched in OnRestartCount. None may be below kAutorepairFirst (10),
// because the constructor passes on counters only from that value up.
constexpr std::uint16_t kRepairDeleteMemory = 10;
constexpr std::uint16_t kRepairConfigMode1 = 11;
constexpr std::uint16_t kRepairConfigMode2 = 12;
constexpr std::uint16_t kRepairClearBlock = 13;
constexpr std::uint32_t kGroups = 10;

// The time stamp of the memory's flushes: the registered clock's, in seconds.
std::uint64_t RegisteredClockNow(std::uint8_t& daylightSaving) {
    // Without a registered clock both outputs are still set, to time 0 and flag 0, so the caller
    // gets defined values.
    IClock* clock = GetRegisteredClock();
    if (clock == nullptr) {
        daylightSaving = 0;
        return 0;
    }
    daylightSaving = clock->IsRepeatedHour();
    return static_cast<std::uint64_t>(DateTimeToSeconds(clock->GetNow()));
}

// Null when the setup module has no state. Code here that reads the format must allow for that, as
// the choice of decimal sign in BuildConfigurationImage does.
const vt::params::ModuleFormat* SetupFormat() {
    vt::params::ModuleState* state = vt::params::StateOf(vt::params::SetupModule());
    return state != nullptr ? &state->format : nullptr;
}

// The unit data's serial number as a terminated text of at most 12 characters.
void SerialText(const std::uint8_t* unitData, char (&out)[13]) {
    // Clearing all 13 bytes first guarantees the terminator, since at most 12 are copied. The copy
    // ends at the first byte outside 0x20 to 0x7E: eleven digits followed by 0 give an
    // 11-character text, and a first byte of 0xFF gives an empty one.
    std::memset(out, 0, sizeof out);
    if (unitData == nullptr) return;
    for (std::size_t i = 0; i < 12 && unitData[i] >= 0x20 && unitData[i] < 0x7F; ++i)
        out[i] = static_cast<char>(unitData[i]);
}

}  // namespace

CStorageSysMgr::CStorageSysMgr(std::uint8_t memoryFormatted, std::uint8_t allocFlag, RtThread* thread)
    : CStorageSysMgr(memoryFormatted, allocFlag, thread, TOptions{}) {}

CStorageSysMgr::CStorageSysMgr(std::uint8_t memoryFormatted, std::uint8_t allocFlag, RtThread* thread,
                               const TOptions& givenOptions)
    : RtReactive(thread), options(givenOptions), configImage(std::make_unique<TStorageConfigImage>()) {
    formatBlock = SetupFormat();
    ISRAMMgr* store = options.store != nullptr ? options.store : GetSRAMMgr();

    // Found: kept; new: cleared; no room: a cleared heap block lost at every start.
    std::uint8_t* block = nullptr;
    // Without a store the result stays -1 and the heap branch is taken, so pVar is not null once
    // this block is done. heapVar owns the fallback only; a block from the store is not freed by
    // this class.
    const std::int32_t found = store != nullptr ? store->AllocSRAMVar(kVarKey, kVarSize, &block) : -1;
    if ((found == 0 || found == 1) && block != nullptr) {
        pVar = block;
        if (found == 1) std::memset(pVar, 0, kVarSize);
    } else {
        heapVar = std::make_unique<std::uint8_t[]>(kVarSize);
        pVar = heapVar.get();
        std::memset(pVar, 0, kVarSize);
    }

    // The real-time clock, set to the PC's time; its tick starts once it has
    // the clock to drive (the main control manager's clock start).
    cSPI = TaggedNewObject<C_SPI>("CStorageSysMgr::cSPI", allocFlag);
    // The SPI manager is the one part that may be absent; code that uses it checks for null, while
    // cMemory and cConfigData are used unchecked.
    if (cSPI != nullptr) {
        LinkItsI_SPI(cSPI);
        cSPI->SetToPcTime();
    }

    cMemory = new CMemory(formatBlock, allocFlag, options.media);
    cConfigData = new CConfigData(formatBlock, nullptr, store);
    vt::params::ParamStorageObject(cMemory);
    LinkItsIMemory(cMemory);
    LinkItsIConfigData(cConfigData);
    cMemory->LinkItsIConfigData(cConfigData);
    cMemory->SetClock(&RegisteredClockNow);
    cConfigData->StoreItsFlash(cMemory->GetFlash());

    // Created and linked before Init, so that the memory's thread finds the link to the estimate
    // in place when it starts.
    cCalculator = std::make_unique<CStorageCalculator>();
    cMemory->SetItsCStorageCalculator(cCalculator.get());

    if (options.startMemoryThread) {
        cMemory->Init(true);
    } else {
        // Without its own thread the memory's chart and storage are started directly on this
        // thread; the test then pumps the queues.
        cMemory->Init(false);
        cMemory->RtReactive::StartBehaviour();
        cMemory->StartStorage();
    }
    cConfigData->ReserveFlashAreas();
    // Published only after Init and ReserveFlashAreas. The release order lets a reader that loads
    // the pointer with acquire see that finished work.
    GlobalMemory.store(cMemory, std::memory_order_release);

    if (memoryFormatted != 0) RestartMemory();
    // The repair steps use the memory, the configuration data and pVar, so they must come after
    // all three are set up. A counter of 9 does nothing; 10 deletes the measured data.
    const std::uint16_t startCounter = GetStartCounter();
    if (startCounter >= kAutorepairFirst) OnRestartCount(startCounter);

    // The estimate fills its links in call order, so index order matters here: adding the SD card
    // first would make its room count as the internal memory's.
    for (std::uint32_t i = 0; i < CMemory::kMedia; ++i) cCalculator->AddFileSystem(cMemory->GetFileSystem(i));
}

CStorageSysMgr::~CStorageSysMgr() {
    // Nobody reaches the memory through the global pointer or the setup
    // handlers' link from here on.
    GlobalMemory.store(nullptr, std::memory_order_release);
    // Cleared only when it still points to this memory, so that a registration made by another
    // manager stays.
    if (vt::params::StorageObject() == cMemory) vt::params::ParamStorageObject(nullptr);
    itsIFileSystem.CleanUp();
    if (cMemory != nullptr) cMemory->SetItsCStorageCalculator(nullptr);
    delete cConfigData;
    cConfigData = nullptr;
    delete cMemory;  // ends its thread and its file systems' threads first
    cMemory = nullptr;
    delete cSPI;
    cSPI = nullptr;
    // Freed after the memory, because requests for estimates arrive through the memory.
    cCalculator.reset();
    CleanUpRelations();
}

// ---- ISysMgr --------------------------------------------------------------------

bool CStorageSysMgr::CheckRestartResult() {
    requestWord = 0;
    return true;
}

// Also called from the constructor, so a new step may use only what is built by then; the links
// made in InitRelations are not there yet.
void CStorageSysMgr::OnRestartCount(std::uint16_t startCounter) {
    switch (startCounter) {
        case kRepairDeleteMemory:
            RestartMemory();
            break;
        case kRepairConfigMode1:
            cConfigData->SetMode(1);
            break;
        case kRepairConfigMode2:
            cConfigData->SetMode(2);
            break;
        case kRepairClearBlock:
            std::memset(pVar, 0, kVarSize);
            break;
        default:
            break;
    }
}

void CStorageSysMgr::RestartMemory() {
    cMemory->DeleteMemory();
    cMemory->StartStorage();
}

void CStorageSysMgr::InitRelations() {
    if (IMainSysMgr* main = GetItsIMainSysMgr()) {
        IClock* clock = main->GetItsIClock();
        if (cSPI != nullptr) {
            // Must come before the loop below, which asks the main control manager for its SPI
            // link and so hands this SPI manager to the file systems.
            main->LinkItsI_SPI(cSPI);
            if (clock != nullptr) cSPI->LinkItsIClock(clock);
        }
        cMemory->StoreItsIClock(clock);
        cConfigData->StoreItsIOptions(main->GetItsIOptions());
        // Media 0 and 1 only, the internal memory and the SD card; the USB stick gets no SPI link.
        for (std::uint32_t i = 0; i < 2; ++i)
            if (CFileSystem* fs = cMemory->GetFileSystem(i)) fs->StoreItsI_SPI(main->GetItsI_SPI());
    }
    if (IMeasurementSysMgr* measurement = GetItsIMeasurementSysMgr())
        cMemory->StoreItsIMeasurement(measurement->GetItsIMeasurement());
    // Emptied first, so that a second call does not list the same file systems twice.
    itsIFileSystem.CleanUp();
    for (std::uint32_t i = 0; i < CMemory::kMedia; ++i) itsIFileSystem.Add(cMemory->GetFileSystem(i));
    // The records name the user logged in: the memory's data objects and the
    // estimate take user management from the memory's link.
    if (cMemory->GetItsIUserManagement() != nullptr) cMemory->PassUserManagement();
    cCalculator->SetUserSource(cMemory->GetUserSource());
}

int CStorageSysMgr::Setup(std::uint8_t* unitData, std::uint8_t* setup, TUserTable* userTable, std::uint8_t* counters,
                          std::uint8_t* startScreen) {
    if (CFileSystem* internal = cMemory->GetFileSystem(0)) {
        if (internal->CheckInserted()) internal->UpdateSpace();
    }
    // Scratch space for a caller that passes no unit data: the serial number is still needed below
    // as the device id of each medium.
    std::vector<std::uint8_t> unit(IConfigData::kUnitDataSize);
    cConfigData->LoadUnitData(unitData != nullptr ? unitData : unit.data(), startScreen);
    char serial[13];
    SerialText(unitData != nullptr ? unitData : unit.data(), serial);
    for (std::uint32_t i = 0; i < CMemory::kMedia; ++i)
        if (CFileSystem* fs = cMemory->GetFileSystem(i)) fs->SetDeviceId(serial);
    cConfigData->LoadSetup(setup);
    cConfigData->LoadUsers(userTable);
    ISRAMMgr* store = options.store != nullptr ? options.store : GetSRAMMgr();
    // The saved counters are a fallback: with a valid store header they are not loaded and the
    // caller's values stay. They go through a local record, so a failed load also leaves the
    // caller's buffer untouched.
    if (counters != nullptr && (store == nullptr || !store->IsHeaderValid())) {
        std::uint8_t record[IConfigData::kRunTimeRecordSize] = {};
        if (cConfigData->LoadRunTimes(record)) std::memcpy(counters, record, IConfigData::kRunTimeSize);
    }
    return 1;
}

IFileSystem* CStorageSysMgr::GetFileSystem(std::uint32_t medium) {
    return medium < CMemory::kMedia ? cMemory->GetCFileSystem(medium) : nullptr;
}

// ---- Configuration --------------------------------------------------------------

void CStorageSysMgr::BuildConfigurationImage(const std::uint8_t* setup) {
    // The identity holds plain pointers, among them one to the local serial text, so both must
    // live until the image is filled. Without device options identityOf stays null and the fill
    // gets no identity.
    TDeviceIdentity identity;
    const TDeviceIdentity* identityOf = nullptr;
    char serial[13] = {};
    IMainSysMgr* main = GetItsIMainSysMgr();
    if (IOptions* deviceOptions = main != nullptr ? main->GetItsIOptions() : nullptr) {
        identity.productCode = deviceOptions->GetFirmwareId();
        // The firmware version is read from the concrete class; with another implementation of the
        // interface it stays the empty default.
        if (auto* concrete = dynamic_cast<COptions*>(deviceOptions))
            identity.firmwareVersion = concrete->GetFirmwareVersion();
        SerialText(deviceOptions->GetUnitData(), serial);
        identity.unitData = serial;
        identity.application = deviceOptions->GetApplicationCode();
        identityOf = &identity;
    }
    const vt::params::ModuleDesc& module = vt::params::SetupModule();
    std::uint32_t rates[kSignalGroups] = {};
    {
        // The applied record is the setup model's state: read under its lock;
        // the memory is called only after letting go.
        vt::params::SetupLock lock = vt::params::LockSetup();
        // A zeroed copy of the record's full size. The smaller of the two sizes is copied: with a
        // 1000-byte record and a 900-byte setup the last 100 bytes stay 0. A null setup gives an
        // all-zero record.
        std::vector<std::uint8_t> bytes(module.recordSize);
        if (setup != nullptr)
            std::memcpy(bytes.data(), setup, std::min<std::size_t>(module.recordSize, IConfigData::kSetupSize));
        std::vector<std::uint8_t> changed(module.changedSize);
        const vt::params::ValueRecord record(
            module, std::span<std::byte>(reinterpret_cast<std::byte*>(bytes.data()), bytes.size()), changed);
        const SetupRecordValues values(record);
        *configImage = TStorageConfigImage{};
        // The image has just been reset, so a field the fill leaves alone holds its default and
        // not a value from the previous setup.
        FillStorageConfigImage(values, identityOf, *configImage);
        const char decimalSign = formatBlock != nullptr ? formatBlock->decimalSeparator : ',';
        storageSettings = FillStorageSettings(values, serial, decimalSign);
        // Bounded by both counts, so the array cannot be overrun; an entry the loop does not reach
        // stays 0.
        for (std::uint32_t g = 0; g < kGroups && g < kSignalGroups; ++g)
            rates[g] = values.GetNumber("GRP_STD", static_cast<std::uint16_t>(g));
    }
    cMemory->SetStorageSettings(storageSettings);
    configChanged.store(cMemory->SetConfiguration(*configImage) != 0, std::memory_order_release);
    // The estimate keeps a pointer to the memory's own snapshot, not a copy, and therefore needs
    // the lock that guards its rewriting.
    cCalculator->SetConfiguration(cMemory->GetConfigBlock(), rates, cMemory->GetSnapshotLock());
}

void CStorageSysMgr::InitStep2(bool restart) {
    // Linked once: the setup controller and the service commands save the
    // setup through the configuration data, reading the link, at any time.
    if (IProgressDlg* progress = GetItsIProgressDlg(); progress != cConfigData->GetItsIProgressDlg())
        cConfigData->StoreItsIProgressDlg(progress);
    // The flag is needed besides the argument: a repeated start passes through kWaitInit2 again
    // and arrives here with restart false.
    if (!restart && !internalRecognised) {
        if (CFileSystem* internal = cMemory->GetFileSystem(0)) {
            internal->CheckInserted();
            internal->UpdateSpace();
            internal->RecogniseContent();
        }
        internalRecognised = true;
    }
    IMainSysMgr* main = GetItsIMainSysMgr();
    // This link is the applied setup record, not the manager's 8-byte pVar. It is fetched once,
    // and a link already set is kept.
    if (GetPVar() == nullptr && main != nullptr) SetPVar(main->GetPVar());
    BuildConfigurationImage(static_cast<const std::uint8_t*>(GetPVar()));
    // A first start only reports to the main control manager; a restart starts the storage with
    // the new image at once and sends no answer.
    if (!restart)
        SendToMain(new (std::nothrow) evStorageReadyForStart());
    else
        cMemory->StartStorage();
}

void CStorageSysMgr::DeleteMeasuredData() {
    for (std::uint16_t family = 0; family < CMemory::kFamilies; ++family) cMemory->DeleteData(family);
    // Posted after the delete calls for all families have returned; without a linked dialog
    // nothing is sent.
    if (IDeleteMemory* dialog = GetItsIDeleteMemory()) SendTo(dialog, new (std::nothrow) evMemoryDeleted());
}

// ---- Chart ----------------------------------------------------------------------

void CStorageSysMgr::SendTo(RtReactive* target, RtEvent* event) {
    // Takes ownership of the event. A null event, from a failed allocation, is ignored; one with
    // no target, or refused by the target, is deleted here; an accepted one belongs to the
    // framework. Callers must not touch the event afterwards.
    if (event == nullptr) return;
    if (target == nullptr || !target->GenerateDefaultEvent(event)) delete event;
}

void CStorageSysMgr::SendToMain(RtEvent* event) {
    IMainSysMgr* main = GetItsIMainSysMgr();
    SendTo(main != nullptr ? static_cast<RtReactive*>(main) : nullptr, event);
}

void CStorageSysMgr::ReportReadyForInit2(bool restart) {
    if (!restart) SendToMain(new (std::nothrow) evStorageReadyForInit2());
}

void CStorageSysMgr::ReportStopped() { SendTo(this, new (std::nothrow) evStorageStopped()); }

bool CStorageSysMgr::StartBehaviour() {
    // Only the very first start goes through the base class. Later ones are posted as an event, so
    // that the state changes on the manager's own thread and not on the caller's.
    if (GetState() == kNoState) return RtReactive::StartBehaviour();
    SendTo(this, new (std::nothrow) evRepeatedStorageStart());
    return true;
}

void CStorageSysMgr::EnterDefaultState() {
    // Init1 completes at once, on the caller's thread; the state that takes
    // evStorageInit2 is in place before the answer can bring it.
    state.store(kWaitInit2, std::memory_order_release);
    ReportReadyForInit2(false);
}

// Answers 1 when the event was taken and 0 when the current state has no use for it. A normal run
// goes kWaitInit2, kReady, kRunning; a stop goes to kStopping and back to kRunning.
int CStorageSysMgr::DispatchEvent(std::int16_t eventId) {
    // Region B: media recognition, in every state.
    if (eventId == evStartMediaRecognition::kId) {
        cMemory->StartMediaRecognition();
        return 1;
    }
    if (eventId == evRepeatedStorageStart::kId) {
        // A start-up run again after a failed restart: back to the state that
        // takes evStorageInit2.
        state.store(kWaitInit2, std::memory_order_release);
        ReportReadyForInit2(false);
        return 1;
    }
    switch (static_cast<State>(GetState())) {
        case kWaitInit2:
            if (eventId != evStorageInit2::kId) return 0;
            InitStep2(false);
            state.store(kReady, std::memory_order_release);
            return 1;
        case kReady:
            if (eventId != evStorageStart::kId) return 0;
            state.store(kRunning, std::memory_order_release);
            return 1;
        case kRunning:
            switch (eventId) {
                case evDeleteMemory::kId:
                    DeleteMeasuredData();
                    return 1;
                case evStorageRestart::kId:
                    // The state stays kRunning: a restart rebuilds the image without a new
                    // handshake.
                    InitStep2(true);
                    return 1;
                case evStorageStop::kId:
                    // The acknowledgement is queued to this same object, so it is dispatched after
                    // this handler has returned and finds kStopping in place.
                    ReportStopped();
                    state.store(kStopping, std::memory_order_release);
                    return 1;
                default:
                    return 0;
            }
        case kStopping:
            // While stopping, a delete or restart request is not taken. The acknowledgement leads
            // back to kRunning, the state that accepts evStorageRestart.
            if (eventId != evStorageStopped::kId) return 0;
            SendToMain(new (std::nothrow) evStorageStopped());
            state.store(kRunning, std::memory_order_release);
            return 1;
        default:
            return 0;
    }
}

}  // namespace vt::storage
