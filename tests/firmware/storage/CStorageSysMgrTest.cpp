// The storage manager on the test's working folder: its memory, file systems
// and configuration data are real and driven event by event on the test
// thread, the main control manager, options, clock and deletion dialog are
// fakes.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "ConfigDataFixture.hpp"
#include "firmware/core/CBootLoader.hpp"
#include "firmware/core/CSupervisor.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IDeleteMemory.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/TUserTable.hpp"
#include "firmware/hal-pc/C_SPI.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parts/DeviceParts.hpp"
#include "firmware/storage/CConfigData.hpp"
#include "firmware/storage/CFileSystem.hpp"
#include "firmware/storage/CStorageSysMgr.hpp"
#include "firmware/storage/SetupRecordValues.hpp"
#include "support/FakeClock.hpp"
#include "tests/framework/FrameworkTestSupport.hpp"

namespace fstest {
namespace {

using vt::storage::CMemory;
using vt::storage::CStorageSysMgr;

// The receiving base keeps the events sent to it, so a test can count them and check their type
// afterwards.
class FakeDeleteDialog final : public IDeleteMemory, public RecordingReceiver {};

// Holds at most one manager at a time, between Create and Destroy. The setup block, options, clock
// and the inherited persistent store outlive it, so a second Create in the same test finds what
// the first manager left there.
class StorageMgrTest : public FileSystemTest {
protected:
    // The links are set before a manager exists, because it is given only main: the clock and
    // options that LinksAndRegistrations finds in the memory and the configuration data have to
    // come from there.
    StorageMgrTest() {
        main.StoreItsIOptions(&options);
        main.StoreItsIClock(&clock);
        options.SetSerial("12345678901");
        // The address is registered, not the value. A test that assigns startCounter before Create
        // therefore reaches the next manager without registering again.
        RegisterStartCounter(&startCounter);
    }
    // The manager goes first, while main, clock and options still exist. Then the registered
    // address is withdrawn, since it points into this fixture.
    ~StorageMgrTest() override {
        Destroy();
        RegisterStartCounter(nullptr);
    }

    // The manager as the main control manager creates and links it; its
    // memory and file systems run on the test thread.
    void Create(std::uint8_t memoryFormatted = 0) {
        // Hides the fixture's FakeOptions member of the same name for the rest of Create.
        CStorageSysMgr::TOptions options;
        // Without threads of their own, the file systems and the memory leave their events in the
        // queues until PumpAll dispatches them, so each test sees a settled state after every
        // Send.
        options.media.startFileSystemThreads = false;
        options.startMemoryThread = false;
        manager = new CStorageSysMgr(memoryFormatted, 0, nullptr, options);
        // Setup block and main are in place before InitRelations, and PumpAll comes last because
        // it reaches the queues through the manager, which it does not check for null.
        manager->SetPVar(main.setupBlock.data());
        manager->LinkItsIMainSysMgr(&main);
        manager->InitRelations();
        PumpAll();
    }
    // A second call returns at once on the null pointer, so a test may destroy the manager itself
    // and the fixture's destructor then has nothing left to do.
    void Destroy() {
        if (manager == nullptr) return;
        for (std::uint32_t i = 0; i < 3; ++i) {
            CFileSystem* fs = manager->GetMemory()->GetFileSystem(i);
            // Timeouts 1 to 5 are cancelled while the file systems can still be reached through
            // the manager, so none of them comes due for a receiver that the delete below has
            // destroyed.
            for (std::uint16_t id = 1; id <= 5; ++id) fs->RtThread::CancelTimeout(id, static_cast<RtReactive*>(fs));
        }
        delete manager;
        manager = nullptr;
        // Only the main thread's queue can be emptied here; PumpAll would use the manager, which
        // is already null.
        fwtest::PumpMainThread();
    }
    // The main control manager's start steps 1 and 2 and the wait for the
    // measurement, with the saved setup loaded between them.
    void Start() {
        // The order matters: Setup fills the block before the behaviour starts, and each state
        // accepts only its own next event. StartBehaviour leads to kWaitInit2, evStorageInit2 to
        // kReady and evStorageStart to kRunning. There is no pump after StartBehaviour, since the
        // first Send does it.
        TUserTable users{};
        manager->Setup(nullptr, main.setupBlock.data(), &users, nullptr, nullptr);
        manager->StartBehaviour();
        Send(new evStorageInit2());
        Send(new evStartMediaRecognition());
        Send(new evStorageStart());
    }
    // A failed ASSERT leaves only this helper: the failure is recorded, nothing is pumped, and the
    // calling test goes on with its next line.
    void Send(RtEvent* event) {
        ASSERT_TRUE(static_cast<RtReactive*>(manager)->GenerateDefaultEvent(event));
        PumpAll();
    }
    // Every queue of the manager, its memory and its file systems until all are empty.
    void PumpAll() {
        // Dispatching from one queue can fill another that was already emptied, for example when
        // file system 2 posts to the main thread. So each find sets any, and the loop ends only
        // after a whole pass that found nothing.
        for (bool any = true; any;) {
            any = fwtest::PumpMainThread() > 0;
            CMemory* memory = manager->GetMemory();
            while (RtEvent* event = memory->GetEventQueue()->Get()) {
                memory->Dispatch(event);
                any = true;
            }
            for (std::uint32_t i = 0; i < 3; ++i) {
                CFileSystem* fs = memory->GetFileSystem(i);
                while (RtEvent* event = fs->GetEventQueue()->Get()) {
                    fs->Dispatch(event);
                    any = true;
                }
            }
        }
    }
    // A record of group 1 in the memory's data ring.
    void Record() {
        // The record is empty and its time fixed, since the tests only ask whether data is held.
        // The cast by way of IMemory picks the RtReactive that belongs to that interface.
        TGroupRecord record{};
        auto* event = new evAddData(Seconds(2026, 3, 1, 12, 0, 0), 0, 0, record);
        CMemory* memory = manager->GetMemory();
        ASSERT_TRUE(static_cast<RtReactive*>(static_cast<IMemory*>(memory))->GenerateDefaultEvent(event));
        PumpAll();
    }
    // Tests that use this assert true after Record first, so a later false means that the data was
    // deleted and not that it never arrived.
    bool HoldsData() { return manager->GetMemory()->HasUnreadData(0, 0); }
    // Writes straight into main's block. Nothing is saved or sent, so the manager shows the new
    // value only after it builds its image again, by a restart or by BuildConfigurationImage. The
    // name must exist in the setup module.
    void SetSetup(const char* name, std::uint16_t instance, std::uint32_t value) {
        const vt::params::ModuleDesc& module = vt::params::SetupModule();
        ASSERT_NE(module.FindByName(name), nullptr) << name;
        std::vector<std::uint8_t> changed(module.changedSize);
        SetupView(changed).Preset(*module.FindByName(name), instance, value);
    }
    std::uint32_t Setup(const char* name, std::uint16_t instance) {
        std::vector<std::uint8_t> changed(vt::params::SetupModule().changedSize);
        const vt::params::ValueRecord view = SetupView(changed);
        return vt::storage::SetupRecordValues(view).GetNumber(name, instance);
    }
    // Works in place on main's block. The changed bytes belong to the caller, who declares them
    // before the record and lets them go after it.
    vt::params::ValueRecord SetupView(std::vector<std::uint8_t>& changed) {
        const vt::params::ModuleDesc& module = vt::params::SetupModule();
        return vt::params::ValueRecord(
            module, std::span<std::byte>(reinterpret_cast<std::byte*>(main.setupBlock.data()), module.recordSize),
            changed);
    }

    std::uint8_t startCounter = 1;
    FakeOptions options;
    FakeClock clock;
    // Declared after options and clock, whose addresses it is given, so it is destroyed before
    // them.
    MainWithSetup main;
    // Owned by the fixture; null means that no manager exists, as before Create and after Destroy.
    CStorageSysMgr* manager = nullptr;
};

TEST_F(StorageMgrTest, StartStopAndRestartFollowTheMainControlManagersHandshake) {
    Create();
    // Called without Start, to see the states in between. No pump follows, so both the answer and
    // kWaitInit2 must be there when the call returns.
    manager->StartBehaviour();
    EXPECT_EQ(main.ReceivedOf(evStorageReadyForInit2::kId), 1u);
    EXPECT_EQ(manager->GetState(), CStorageSysMgr::kWaitInit2);
    // Only evStorageInit2 moves it on.
    Send(new evStorageStart());
    EXPECT_EQ(manager->GetState(), CStorageSysMgr::kWaitInit2);
    Send(new evStorageInit2());
    EXPECT_EQ(main.ReceivedOf(evStorageReadyForStart::kId), 1u);
    EXPECT_TRUE(manager->GetMemory()->GetFileSystem(0)->IsMediumReady());
    EXPECT_EQ(manager->GetState(), CStorageSysMgr::kReady);
    Send(new evStorageStart());
    EXPECT_EQ(manager->GetState(), CStorageSysMgr::kRunning);

    const std::uint16_t number = manager->GetMemory()->GetConfigNumber();
    Send(new evStorageStop());
    EXPECT_EQ(main.ReceivedOf(evStorageStopped::kId), 1u);
    // The stop is answered but does not leave kRunning, so the restart below needs no new
    // evStorageInit2 or evStorageStart.
    EXPECT_EQ(manager->GetState(), CStorageSysMgr::kRunning);
    // A changed storage configuration: the restart rebuilds the image, the
    // memory takes it under the next number and runs again.
    SetSetup("ANALYSE1", 0, Setup("ANALYSE1", 0) == 3 ? 4 : 3);
    // The memory is stopped directly and its state checked, so that kRunning after
    // evStorageRestart proves that the restart set it going again.
    manager->GetMemory()->StopStorage();
    PumpAll();
    ASSERT_EQ(manager->GetMemory()->GetRootState(), CMemory::kStopped);
    Send(new evStorageRestart());
    EXPECT_TRUE(manager->HasConfigurationChanged());
    EXPECT_EQ(manager->GetMemory()->GetConfigNumber(), number + 1);
    EXPECT_EQ(manager->GetMemory()->GetRootState(), CMemory::kRunning);
    // Both counts stay at one: a restart repeats neither the ready answer nor the stopped answer.
    EXPECT_EQ(main.ReceivedOf(evStorageReadyForStart::kId), 1u);
    EXPECT_EQ(main.ReceivedOf(evStorageStopped::kId), 1u);
    // The same setup again changes nothing.
    Send(new evStorageRestart());
    EXPECT_FALSE(manager->HasConfigurationChanged());
    EXPECT_EQ(manager->GetMemory()->GetConfigNumber(), number + 1);
}

TEST_F(StorageMgrTest, ARepeatedStartAnswersAgainAndTakesTheNextInit2) {
    Create();
    Start();
    ASSERT_EQ(manager->GetState(), CStorageSysMgr::kRunning);
    // The start-up run again after a failed restart.
    manager->StartBehaviour();
    PumpAll();
    EXPECT_EQ(main.ReceivedOf(evStorageReadyForInit2::kId), 2u);
    EXPECT_EQ(manager->GetState(), CStorageSysMgr::kWaitInit2);
    Send(new evStorageInit2());
    EXPECT_EQ(main.ReceivedOf(evStorageReadyForStart::kId), 2u);
    Send(new evStorageStart());
    EXPECT_EQ(manager->GetState(), CStorageSysMgr::kRunning);
}

TEST_F(StorageMgrTest, AutorepairByStartCounter) {
    struct Case {
        std::uint8_t counter;
        bool dataDeleted;
        std::uint8_t configMode;
        bool blockCleared;
    };
    // Each repair belongs to exactly one count: 10 deletes the data, 11 and 12 set modes 1 and 2,
    // and 13 clears the manager's block. The neighbours 9 and 14 must do nothing, which would
    // expose a comparison by range.
    const Case cases[] = {{9, false, 0, false},  {10, true, 0, false}, {11, false, 1, false},
                          {12, false, 2, false}, {13, false, 0, true}, {14, false, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.counter));
        // The first manager of a round runs with count 1 and only prepares data and block. Both
        // stay in the store over Destroy, where the second manager meets them with the count under
        // test.
        startCounter = 1;
        Create();
        Start();
        Record();
        ASSERT_TRUE(HoldsData());
        // A pattern other than zero tells a kept block from a cleared one; bytes 0 and 7 are
        // looked at later.
        std::memset(manager->GetPersistentBlock(), 0xA5, CStorageSysMgr::kVarSize);
        Destroy();

        startCounter = c.counter;
        // No Start follows: the repair must be done, and the memory running, after creation alone.
        Create();
        EXPECT_EQ(HoldsData(), !c.dataDeleted);
        EXPECT_EQ(manager->GetMemory()->GetRootState(), CMemory::kRunning);
        EXPECT_EQ(manager->GetConfigData()->GetMode(), c.configMode);
        EXPECT_EQ(manager->GetPersistentBlock()[0], c.blockCleared ? 0x00 : 0xA5);
        EXPECT_EQ(manager->GetPersistentBlock()[7], c.blockCleared ? 0x00 : 0xA5);
        Destroy();
    }
}

TEST_F(StorageMgrTest, AClearedPersistentMemoryDeletesTheMeasuredData) {
    Create();
    Start();
    Record();
    ASSERT_TRUE(HoldsData());
    Destroy();
    // Only the argument 1 differs from a plain second Create, which keeps the data, as counts 9
    // and 14 show above.
    Create(1);
    EXPECT_FALSE(HoldsData());
    EXPECT_EQ(manager->GetMemory()->GetRootState(), CMemory::kRunning);
}

TEST_F(StorageMgrTest, DeletingTheMeasuredDataAnswersTheDialog) {
    Create();
    Start();
    Record();
    ASSERT_TRUE(HoldsData());
    // Without a dialog the data goes all the same.
    Send(new evDeleteMemory());
    EXPECT_FALSE(HoldsData());

    FakeDeleteDialog dialog;
    manager->LinkItsIDeleteMemory(&dialog);
    // The storage is started again after the deletion so that the second Record is taken. Events
    // this call leaves queued are handled by the pump inside Record.
    manager->GetMemory()->StartStorage();
    Record();
    ASSERT_TRUE(HoldsData());
    Send(new evDeleteMemory());
    EXPECT_FALSE(HoldsData());
    // Exactly one message also shows that the deletion before the link left nothing for the
    // dialog.
    ASSERT_EQ(dialog.ReceivedCount(), 1u);
    EXPECT_TRUE(dialog.Received(0)->IsTypeOf(evMemoryDeleted::kId));
    // Only the running manager deletes.
    Send(new evStorageStop());
    dialog.ClearReceived();
    // The dialog is a local and ends before the fixture destroys the manager, so the link must be
    // taken back here.
    manager->LinkItsIDeleteMemory(nullptr);
}

TEST_F(StorageMgrTest, LinksAndRegistrations) {
    EXPECT_EQ(vt::storage::GlobalMemory.load(), nullptr);
    Create();
    CMemory* memory = manager->GetMemory();
    EXPECT_EQ(vt::storage::GlobalMemory.load(), memory);
    EXPECT_EQ(vt::params::StorageObject(), static_cast<IMemory*>(memory));
    EXPECT_EQ(manager->GetItsIMemory(), static_cast<IMemory*>(memory));
    EXPECT_EQ(manager->GetItsIConfigData(), static_cast<IConfigData*>(manager->GetConfigData()));
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(manager->GetFileSystem(i), memory->GetCFileSystem(i));
        EXPECT_EQ(manager->itsIFileSystem.Get(i), memory->GetCFileSystem(i));
    }
    // Valid indexes are 0 to 2; the first one past them gives null.
    EXPECT_EQ(manager->GetFileSystem(3), nullptr);
    // The real-time clock: the main control manager's, driving its clock.
    EXPECT_EQ(main.GetItsI_SPI(), static_cast<I_SPI*>(manager->GetSPI()));
    EXPECT_EQ(manager->GetSPI()->GetItsIClock(), static_cast<IClock*>(&clock));
    EXPECT_EQ(memory->GetItsIClock(), static_cast<IClock*>(&clock));
    EXPECT_EQ(manager->GetConfigData()->GetItsIOptions(), static_cast<IOptions*>(&options));
    EXPECT_EQ(memory->GetFileSystem(0)->GetItsI_SPI(), main.GetItsI_SPI());
    EXPECT_EQ(memory->GetFileSystem(2)->GetItsI_SPI(), nullptr);
    // From here on memory points to a deleted object, so the checks ask the registrations and main
    // instead.
    Destroy();
    EXPECT_EQ(vt::storage::GlobalMemory.load(), nullptr);
    EXPECT_EQ(vt::params::StorageObject(), nullptr);
    EXPECT_EQ(main.GetItsI_SPI(), nullptr);
}

TEST_F(StorageMgrTest, PersistentBlocksComeFromTheStore) {
    Create();
    std::uint8_t* block = nullptr;
    for (std::uint32_t key : {CStorageSysMgr::kVarKey, CMemory::kVarKey, vt::storage::CConfigData::kVarKey}) {
        SCOPED_TRACE(key);
        std::uint8_t* found = nullptr;
        const std::uint32_t size = key == CStorageSysMgr::kVarKey ? CStorageSysMgr::kVarSize
                                   : key == CMemory::kVarKey      ? CMemory::kVarSize
                                                                  : vt::storage::CConfigData::kVarSize;
        // Asking again with the same key and size hands out the existing block, which the
        // comparison with the manager's own pointer confirms below.
        EXPECT_EQ(store->AllocSRAMVar(key, size, &found), 0);
        if (key == CStorageSysMgr::kVarKey) block = found;
    }
    EXPECT_EQ(block, manager->GetPersistentBlock());
    EXPECT_EQ(manager->GetConfigData()->GetPersistentBlock() != nullptr, true);
}

TEST_F(StorageMgrTest, TheFirstStartSavesTheSetupAndTheNextLoadsIt) {
    Create();
    Start();
    EXPECT_EQ(std::filesystem::file_size(Root(0) + "configdata.dat"), 53496u);
    EXPECT_EQ(std::filesystem::file_size(Root(0) + "userdata.dat"), 9716u);
    SetSetup("SEPARATR", 0, 1);
    // SetSetup changed only the block in memory; without this save the next start would load the
    // old separator.
    manager->GetConfigData()->SaveSetup(main.setupBlock.data(), 0);
    Destroy();

    // A zeroed block would give ',', because separator value 0 stands for it. The ';' expected
    // below can therefore only come from the saved value 1.
    std::fill(main.setupBlock.begin(), main.setupBlock.end(), 0);
    Create();
    Start();
    EXPECT_EQ(manager->GetStorageSettings().separator, ';');
    SetSetup("SEPARATR", 0, 0);
    Send(new evStorageStop());
    Send(new evStorageRestart());
    EXPECT_EQ(manager->GetStorageSettings().separator, ',');
}

TEST_F(StorageMgrTest, TheStorageSettingsCompareWithTheSetupsDecimalSign) {
    struct Case {
        std::uint32_t separatorValue;
        char decimalSign;
        char separator;
        std::uint8_t quote;
    };
    // Value 0 selects ',' while 1 and 2 select ';'. The quote flag is 1 exactly when the separator
    // equals the decimal sign: value 0 with decimal ',' gives 1, with decimal '.' it gives 0.
    const Case cases[] = {{0, ',', ',', 1}, {0, '.', ',', 0}, {2, ';', ';', 1}, {1, ',', ';', 0}};
    Create();
    Start();
    // A reference into the module's shared state, which outlives the test. The old sign is put
    // back at the end, and the checks in the loop are EXPECTs so that a failure still gets there.
    vt::params::ModuleFormat& format = vt::params::StateOf(vt::params::SetupModule())->format;
    const char before = format.decimalSeparator;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.separatorValue);
        format.decimalSeparator = c.decimalSign;
        SetSetup("SEPARATR", 0, c.separatorValue);
        // Builds the image directly, which spares a stop and restart for each case.
        manager->BuildConfigurationImage(main.setupBlock.data());
        EXPECT_EQ(manager->GetStorageSettings().separator, c.separator);
        EXPECT_EQ(manager->GetStorageSettings().quote, c.quote);
        EXPECT_EQ(std::string(manager->GetStorageSettings().serialNumber), "12345678901");
    }
    format.decimalSeparator = before;
}

TEST_F(StorageMgrTest, TheDevicePartsTakeTheStoragesObjects) {
    Create();
    Start();
    DeviceParts parts;
    CBootLoader bootLoader;
    // The log lies one level above the medium's root, apart from the medium's own files.
    CSupervisor supervisor(nullptr, (std::filesystem::path(Root(0)) / ".." / "supervisor.log").string());
    // A separate object, so that a link found on it can only come from LinkSubsystemObjects.
    FakeOptions deviceOptions;
    MainControlPartSet set;
    set.clock = &clock;
    set.options = &deviceOptions;
    set.bootLoader = &bootLoader;
    set.storage = manager;
    parts.LinkSubsystemObjects(set);
    // The clock's counters and a language change's setup are saved there.
    EXPECT_EQ(clock.GetItsIConfigData(), static_cast<IConfigData*>(manager->GetConfigData()));
    EXPECT_EQ(deviceOptions.GetItsIConfigData(), static_cast<IConfigData*>(manager->GetConfigData()));

    // "A:/boot.cfg" is the internal medium's.
    WriteFile(Root(0) + "boot.cfg", {'B', 'O', 'O', 'T', 'M', 'O', 'D', 'E', '=', '7', '\r', '\n', 'U',  'P', 'D',
                                     'A', 'T', 'E', 'F', 'R', 'O', 'M', '=', '"', 'S', 'D',  '"',  '\r', '\n'});
    // The file starts with mode 7, so the 1 read back shows a real change. The update source must
    // survive the rewrite, and the file itself must begin with the 11 characters of "BOOTMODE=1"
    // and the carriage return.
    bootLoader.ResetBootMode();
    EXPECT_EQ(bootLoader.GetBootMode(), 1u);
    EXPECT_STREQ(bootLoader.GetUpdateSource(), "SD");
    const std::vector<std::uint8_t> written = ReadFile(Root(0) + "boot.cfg");
    EXPECT_EQ(std::string(written.begin(), written.begin() + 11), "BOOTMODE=1\r");

    parts.StartSupervisor(&supervisor, &clock, manager);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(supervisor.GetFileSystem(i), manager->GetFileSystem(i));

    // A set without storage takes the links back. The clock needs this, as it outlives the manager
    // whose configuration data it points to.
    set.storage = nullptr;
    parts.LinkSubsystemObjects(set);
    EXPECT_EQ(clock.GetItsIConfigData(), nullptr);
    EXPECT_EQ(deviceOptions.GetItsIConfigData(), nullptr);
}

}  // namespace
}  // namespace fstest
